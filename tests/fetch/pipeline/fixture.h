#pragma once

#include "base/text.h"
#include "support/media.h"
#include "support/test_app.h"

namespace tesmar::fetch {

// A real app, with a host and media hosts that offer what a test tells them to.
struct Pipeline : testing::Test {
  Pipeline() {
    app.state.set_logged_in("worker-1", true);
    app.state.set_adapt_enabled(false);
  }

  static std::string id(int work) { return std::to_string(7300000000000000000 + work); }
  // An address in the bucket of the originals.
  static std::string original(std::string_view target) {
    return test::MediaServer::url(fmt::format("tos-cn-v-0015/{}", target));
  }
  static JsonObject listing(const std::string& target) {
    return {{"url_list", JsonArray{test::MediaServer::url(target)}}};
  }

  struct Offer {
    std::string original_url;
    std::string transcode = "clip";
    std::string music;
    std::string wait_for = ".";
  };
  void offer(int work, const Offer& what) const {
    const JsonArray transcodes{JsonObject{{"play_addr", listing(what.transcode)}}};
    JsonObject detail{{"aweme_id", id(work)},
                      {"desc", " 猫/狗 "},
                      {"author", JsonObject{{"nickname", "小明"}}},
                      {"video", JsonObject{{"bit_rate", transcodes}}}};
    if (!what.music.empty()) detail.set("music", JsonObject{{"play_url", listing(what.music)}});
    const JsonObject reply{{"ok", true},
                           {"detail", JsonObject{{"aweme_detail", detail}}},
                           {"originalUrl", what.original_url}};
    desk.host.on("resolve " + id(work), JsonObject{{"reply", reply}, {"wait_for", what.wait_for}});
  }

  // The works 1 to `count`, after the other links.
  void start(int count, std::string links = "") const {
    for (int work = 1; work <= count; ++work) links += " " + id(work);
    const JsonObject request{{"links", links}, {"batch", "b"}, {"out_dir", folder.native()}};
    const Json reply = desk.client.post("/api/start", request).json();
    EXPECT_EQ(reply["ok"], true) << reply;
  }
  Json run(int count, const std::string& links = "") const {
    start(count, links);
    return desk.idle_state();
  }

  // One member of each task, in the order of the works.
  std::vector<Json> column(std::string_view member) const {
    std::vector<Json> values;
    const Json state = desk.state();
    for (const Json& task : state["tasks"].items()) values.push_back(task[member]);
    return values;
  }
  Json task_of(int work) const {
    const Json state = desk.state();
    const JsonArray& tasks = state["tasks"].items();
    const auto task =
        std::ranges::find(tasks, Json(id(work)), [](const Json& each) { return each["workId"]; });
    return task == tasks.end() ? Json() : *task;
  }
  size_t times_logged(std::string_view text) const { return split(desk.log(), text).size() - 1; }

  // A fake ffmpeg lets every file read whole: it stands in for the conversions.
  void fake_tool(const std::string& name, const std::string& script) const {
    make_folders(app.paths.tools_dir());
    const char* reads = name == "ffmpeg" ? "case \" $* \" in *' -f null - ') exit 0;; esac\n" : "";
    write_atomically(app.paths.tools_dir() / name, "#!/bin/sh\n" + (reads + script),
                     fs::perms::owner_all);
  }
  // For tests that are not about the pictures: "clip" is then any MP4 to a quick ffprobe, and
  // a head, an index that lists nothing and some media to a reader.
  void fake_clip(int width = 1080, int height = 1920, const char* codec = "h264") const {
    std::string bytes = test::mp4_bytes(2000);
    bytes.replace(0, 4, std::string("\0\0\0\x10", 4));
    bytes.replace(16, 8, std::string("\0\0\0\x08moov", 8));
    server.put("clip", bytes.replace(24, 8, std::string("\0\0\x07\xb8mdat", 8)));
    const std::optional<fs::path> ffmpeg = find_program("ffmpeg");
    if (!is_file(app.paths.tools_dir() / "ffmpeg")) {
      fake_tool("ffmpeg", ffmpeg ? "exec " + ffmpeg->native() + " \"$@\"" : "exit 1");
    }
    const JsonObject stream{{"width", width}, {"height", height}, {"codec_name", codec}};
    fake_tool("ffprobe", "echo '" + dump_json(JsonObject{{"streams", JsonArray{stream}}}) + "'");
  }

  test::MediaServer server;
  test::TestApp desk;
  App& app = desk.app;
  const fs::path folder = desk.root / "batch";
};

}  // namespace tesmar::fetch
