#pragma once

#include <map>
#include <mutex>

#include "support/test_hub.h"

namespace tesmar::test {

inline const std::string V1 = "7400000000000000001";
inline const std::string V2 = "7400000000000000002";
inline const std::string V3 = "7400000000000000003";
inline const std::string BATCH = "批次20250310-120000";

// A download app whose every answer the test sets. At first it is idle and accepts any batch.
class ScriptedApp {
 public:
  ScriptedApp() {
    show({});
    answer("/api/start", JsonObject{{"ok", true}});
  }

  // Null stands for an app that is down.
  void answer(const std::string& path, const Json& body) {
    const std::lock_guard lock(mutex_);
    answers_[path] = body;
  }
  // The state, with a slot logged in unless it says otherwise.
  void show(const JsonObject& changes) {
    JsonObject state{{"slots", R"([{"loggedIn": false}, {"loggedIn": true}])"_json}};
    state.update(changes);
    answer("/api/state", state);
  }
  // Runs while the hub waits for the answer to a POST.
  void meanwhile(std::function<void()> work) {
    const std::lock_guard lock(mutex_);
    meanwhile_ = std::move(work);
  }
  std::vector<Json> posted() {
    const std::lock_guard lock(mutex_);
    std::vector<Json> bodies;
    for (const std::string& body : posted_) bodies.push_back(parse_json(body));
    return bodies;
  }
  // As they came, byte for byte.
  std::vector<std::string> posted_bytes() {
    const std::lock_guard lock(mutex_);
    return posted_;
  }
  int app_port() const { return server_.port(); }

 private:
  Response serve(Request& request) {
    const std::lock_guard lock(mutex_);
    if (request.method == "POST") {
      std::string body;
      request.read_body([&](std::string_view part) { body += part; });
      posted_.push_back(std::move(body));
      if (meanwhile_) meanwhile_();
    }
    const Json& body = answers_[request.target];
    return json_response(body, body.is_null() ? 503 : 200);
  }

  std::recursive_mutex mutex_;  // guards the next three
  std::map<std::string, Json> answers_;
  std::vector<std::string> posted_;
  std::function<void()> meanwhile_;
  FakeServer server_{[this](Request& request) { return serve(request); }};
};

// A hub whose product "P" has three videos.
struct DownloadsTest : testing::Test, ScriptedApp, TestHub {
  DownloadsTest() : TestHub({.options = [port = app_port()](auto& it) { it.app_port = port; }}) {
    for (const std::string& id : {V1, V2, V3}) {
      run_sql(hub.db, "INSERT INTO pool_videos(video_id, product_id, added_at) VALUES ('" + id +
                          "', 'P', '')");
    }
  }

  Json start(const std::vector<std::string>& ids = {V1, V2, V3}, const std::string& product = "P") {
    return client.post("/api/kavri/start", JsonObject{{"productId", product}, {"videoIds", ids}})
        .json();
  }
  void mark_done(const std::string& id, const std::string& file) {
    run_sql(hub.db, fmt::format("UPDATE pool_videos SET kavri_status='完成', file_path='{}' "
                                "WHERE video_id='{}'",
                                file, id));
  }
  void choose_root(const fs::path& folder) {
    hub.config.patch_app_config("kavri", {{"downloadsRoot", folder.string()}});
  }
  std::string batch_folder() const { return root / "pools/P_P" / BATCH; }

  // One expression for each row.
  std::vector<std::string> videos(const std::string& value = "kavri_status") {
    return store::Session(hub.db).column<std::string>("SELECT " + value +
                                                      " FROM pool_videos ORDER BY video_id");
  }
  std::vector<std::string> jobs(const std::string& value = "status") {
    return store::Session(hub.db).column<std::string>("SELECT " + value + " FROM kavri_jobs");
  }
};

}  // namespace tesmar::test
