// valid_bodies.json has requests for each POST route of the hub. Each of their values in turn is
// left out, or replaced by what no client should send.
#include "base/loose.h"
#include "base/url.h"
#include "faults/team.h"
#include "support/own_network.h"

namespace tesmar::test {
namespace {

JsonArray hostile_values() {
  return {Json(),
          true,
          INT64_MIN,
          1e308,
          BigInt{std::string(400, '9')},
          "",
          std::string("1\0'%{}", 6),
          std::string(70'000, '7'),
          JsonArray(300, R"([{}])"_json),
          R"({"\u0000": {"": null}})"_json};
}

// All that differ from `valid` in one place. Of a list, the first item stands for the others.
JsonArray spoiled(const Json& valid) {
  JsonArray all = hostile_values();
  for (const auto& [key, value] : valid.members()) {
    all.emplace_back(valid).as_object().take(key);
    for (Json& bad : spoiled(value)) all.emplace_back(valid).as_object().set(key, std::move(bad));
  }
  if (!valid.items().empty()) {
    for (Json& bad : spoiled(valid.items()[0])) {
      all.emplace_back(valid).as_array()[0] = std::move(bad);
    }
  }
  return all;
}

// A bad value may be refused as such, but must not get as far as another failure.
void expect_answer(const Answer& answer, const std::string& path, const Json& body) {
  const Json reply = try_parse_json(answer.body);
  const std::string kind(before(text_or_empty(reply["error"]), ":"));
  const bool blames_value = kind == "TypeError" || kind == "ValueError" || kind == "OverflowError";
  EXPECT_TRUE(reply.is_object() && (answer.status < 500 || blames_value))
      << path << ' ' << first_chars(dump_json(body), 300) << "\nwas answered with " << answer.status
      << ' ' << first_chars(answer.body, 300);
}

// Whatever is taken for an address, a folder or a file to open, it reaches nothing of the machine.
struct Hostile : OwnNetwork, Team {
  void SetUp() override {
    if (!is_isolated()) GTEST_SKIP() << "this machine cannot make a network namespace";
    fs::current_path(scratch.path());
  }
  ~Hostile() override { fs::current_path(earlier_folder); }

  const fs::path earlier_folder = fs::current_path();
  TempDir scratch;
  ScopedVariable no_programs{"PATH", scratch.path()};
};

TEST_F(Hostile, TheAppAnswersAndLives) {
  const JsonObject routes{
      {"/api/start", JsonObject{{"links", id(1)}, {"batch", "b"}, {"out_dir", "videos"}}},
      {"/api/stop", JsonObject()},
      {"/api/set_adapt", JsonObject{{"enabled", true}}},
      {"/api/login", JsonObject{{"slot", "worker-1"}}},
      {"/api/shutdown", JsonObject()}};
  for (const auto& [path, valid] : routes) {
    for (const Json& body : spoiled(valid)) {
      expect_answer(desk.client.post(path, body), path, body);
      desk.idle_state();
    }
    const std::string too_large(9 << 20, ' ');
    expect_answer(desk.client.post_bytes(path, too_large), path, "9 MiB");
  }
  fake_clip();
  offer(1, {});
  app.state.set_adapt_enabled(false);
  EXPECT_EQ(run(1)["tasks"].items().at(0)["status"], "完成") << desk.log();
}

// The requests are dealt out to several tests, which can run side by side.
constexpr int SHARES = 8;

struct HostileHub : Hostile, testing::WithParamInterface<int> {
  static constexpr const char* STAGED = "3700000000000000002";
  static constexpr const char* BINNED = "7400000000000000002";
  static constexpr const char* DONE = "7400000000000000005";

  void populate() {
    for (const char* name : {"capture.json", "ad-capture.json"}) {
      leader.client.post_bytes("/ingest", example(name));
    }
    leader.post("/api/pool/add", {{"productId", PRODUCT}});
    leader.post("/api/video/delete", {{"productId", PRODUCT}, {"videoId", BINNED}});
    leader.given_file(PRODUCT, DONE, "../pools/done.mp4", mp4_bytes(100));
    const auto lock = leader.hub.db.lock();
    for (const fs::path& file : {leader.hub.db.db_path(), leader.hub.paths.tesmar_json()}) {
      populated[file] = read_file(file);
    }
  }

  // Undoes what earlier requests did. The hub is both a leader and a member of its peer.
  void restore() {
    leader.hub.tasks.join();
    {
      const auto lock = leader.hub.db.lock();
      for (const auto& [file, bytes] : populated) File::create(file).write(bytes);
    }
    leader.post("/api/group/cloud/leave");
    form_groups();
    leader.join(member, "leader");
  }

  JsonArray valid_bodies(const std::string& path) const {
    std::string text = read_file(checkout_file("tests/faults/valid_bodies.json"));
    const JsonObject names{{"$PRODUCT", PRODUCT},
                           {"$STAGED", STAGED},
                           {"$VIDEO", VIDEO},
                           {"$BINNED", BINNED},
                           {"$DONE", DONE},
                           {"$PEER", member.ip()},
                           {"$MEMBER", member.hub.groups.membership(leader.ip())->member_id}};
    for (const auto& [name, value] : names) text = replace_all(text, name, value.as_text());
    JsonArray bodies = parse_json(text)[path].items();
    if (path == "/ingest") {
      for (const char* name : {"capture.json", "ad-capture.json"}) {
        bodies.push_back(parse_json(example(name)));
      }
    }
    return bodies;
  }

  Answer send(const hub::Route& route, const Json& body) const {
    if (route.path.ends_with("/cloud/create") || route.path.ends_with("/cloud/join")) {
      leader.post("/api/group/cloud/leave");  // or they would refuse before they look
    }
    if (route.method == hub::Method::post) return leader.client.post(route.path, body);
    // One that reads the body itself has its values in the query.
    std::string target = route.path + "?";
    for (const auto& [key, value] : body.members()) {
      target += percent_encode(key) + "=" + percent_encode(to_text(value)) + "&";
    }
    return leader.client.post_bytes(target, "bytes");
  }

  // What was stored must not break those who read it.
  void expect_readable(const std::string& after) const {
    const std::string query = fmt::format("?productId={}&shopId=S1", PRODUCT);
    for (const char* path : {"/api/products", "/api/product", "/api/pool/list", "/api/qc/rows",
                             "/api/qc/summary", "/api/qc/shop-rows", "/api/group/members"}) {
      const Answer answer = leader.client.get(path + query);
      EXPECT_TRUE(answer.status == 200 && try_parse_json(answer.body))
          << path << " after " << after << ": " << first_chars(answer.body, 300);
    }
  }

  std::map<fs::path, std::string> populated;
};

TEST_P(HostileHub, EveryPostRouteAnswersAndTheHubLives) {
  form_groups();
  populate();
  int dealt = 0;
  for (const hub::Route& route : leader.hub.router.routes()) {
    if (route.method != hub::Method::post && route.method != hub::Method::post_raw) continue;
    const size_t count = valid_bodies(route.path).size();
    EXPECT_GT(count, 0) << route.path << " needs an entry in valid_bodies.json";
    for (size_t i = 0; i < count; ++i) {
      if (dealt++ % SHARES != GetParam()) continue;
      restore();
      const Answer usual = send(route, valid_bodies(route.path)[i]);
      EXPECT_EQ(usual.status, 200) << route.path << ' ' << usual.body;
      restore();
      for (const Json& body : spoiled(valid_bodies(route.path)[i])) {
        expect_answer(send(route, body), route.path, body);
      }
      expect_readable(route.path);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Share, HostileHub, testing::Range(0, SHARES));

}  // namespace
}  // namespace tesmar::test
