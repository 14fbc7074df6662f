#include "base/number.h"
#include "fixture.h"

namespace tesmar::fetch {
namespace {

using testing::AllOf;
using testing::Contains;
using testing::Each;
using testing::EndsWith;
using testing::StartsWith;

TEST_F(Pipeline, AShortLinkBecomesAVerifiedOriginal) {
  const std::string clip = read_file(test::make_clip(server.file("source")));
  offer(1, {.original_url = original("source")});
  app.channel.tc_streak = 4;
  const Json state = run(0, "复制打开 https://v.douyin.com/s?to=%2Fvideo%2F" + id(1));

  const std::string name = "01_猫_狗_" + id(1) + "_原画.mp4";
  const JsonObject task{{"workId", id(1)},
                        {"title", "猫/狗"},
                        {"author", "小明"},
                        {"status", "完成"},
                        {"sizeMB", round_to(static_cast<double>(clip.size()) / (1 << 20), 2)},
                        {"original", true},
                        {"verdict", "原画✓(对账 90×160 0.4s)"},
                        {"file", name},
                        {"batchDir", folder.native()},
                        {"batch", "b"},
                        {"got", clip.size()},
                        {"total", clip.size()},
                        {"percent", 100}};
  EXPECT_THAT(state["tasks"].items(), ElementsAre(task));
  EXPECT_TRUE(read_file(folder / name) == clip);
  EXPECT_EQ(state["stats"]["origHits"], 1);
  EXPECT_EQ(state["slots"].items()[0]["loads"], 1);
  EXPECT_EQ(app.channel.tc_streak, 0);
  EXPECT_EQ(server.take_requests().back()["Cookie"], "sessionid=secret-session");
  EXPECT_THAT(desk.log(), AllOf(HasSubstr("✔ " + id(1) + " 原画 "), Not(HasSubstr("secret"))));
}

TEST_F(Pipeline, AnOriginalThatIsMissingOrSuspectGivesWayToATranscode) {
  fake_clip();
  offer(1, {});
  offer(2, {.original_url = server.url("tos-cn-ve/clip?signature=x")});
  offer(3, {.original_url = "https://evil.test/tos-cn-v-0015/clip"});
  offer(4, {.original_url = original("clip?to=https://evil.test/clip")});
  const Json state = run(4);

  EXPECT_THAT(column("verdict"), Each("转码✓(对账 1080×1920 0.0s)"));
  EXPECT_EQ(state["stats"]["transcodes"], 4);
  EXPECT_THAT(desk.log(), AllOf(HasSubstr(id(1) + " host 未捕获原画跳转"),
                                HasSubstr(id(2) + " play 跳转落转码桶"),
                                HasSubstr(id(3) + " 原画地址未通过白名单"),
                                HasSubstr(id(4) + " 原画验证未通过（DOMAIN_REJECTED）")));
  EXPECT_THAT(read_file(app.paths.logs_dir() / "telemetry.jsonl"),
              AllOf(HasSubstr("orig_bucket_miss"), HasSubstr("domain_not_allowed"),
                    HasSubstr("orig_verify_fail"), Not(HasSubstr("signature"))));
  for (const Json& request : server.take_requests()) EXPECT_EQ(request["Host"], "v1.douyinvod.com");
}

TEST_F(Pipeline, AnOriginalWithoutAPictureIsReplacedAndNoLongerCountsAsAHit) {
  test::make_clip(server.file("placeholder"), {.size = ""});
  test::make_clip(server.file("clip"));
  offer(1, {.original_url = original("placeholder")});
  const Json state = run(1);

  EXPECT_THAT(test::names_in(folder), ElementsAre("01_猫_狗_" + id(1) + ".mp4"));
  EXPECT_THAT(column("verdict"), ElementsAre("转码✓(对账 90×160 0.4s)"));
  EXPECT_THAT(column("original"), ElementsAre(false));
  EXPECT_EQ(state["stats"]["origHits"], 0);
  EXPECT_EQ(state["stats"]["transcodes"], 1);
  EXPECT_EQ(state["slots"].items()[0]["loads"], 1);
}

TEST_F(Pipeline, ASilentOriginalGetsItsSeparateTrackWhenThereIsOne) {
  test::make_clip(server.file("silent"), {.sound = false});
  test::make_clip(server.file("song"), {.size = ""});
  offer(1, {.original_url = original("silent"), .music = "song"});
  offer(2, {.original_url = original("silent"), .music = "song?status=403"});
  run(2);
  EXPECT_THAT(column("verdict"), ElementsAre("原画✓(对账 90×160 0.4s) 已补音轨(aac128k)",
                                             "原画✓(对账 90×160 0.4s) 无音轨"));
  EXPECT_EQ(test::names_in(folder).size(), 2U);
}

// The user's files under the names that the work on a result would give it beside it.
TEST_F(Pipeline, AFileOfTheUsersUnderAWorkNameTurnsTheResultAside) {
  test::make_clip(server.file("silent"), {.sound = false});
  test::make_clip(server.file("song"), {.size = ""});
  offer(1, {.original_url = original("silent"), .music = "song"});
  const std::string stem = "01_猫_狗_" + id(1) + "_原画";
  for (const char* suffix : {"_audio.tmp", "_mux.mp4.part", "_h264.mp4", "_916.mp4", "_l720.mp4"}) {
    desk.root.write("batch/" + stem + suffix, "mine");
    run(1);
    EXPECT_EQ(task_of(1)["verdict"], "原画✓(对账 90×160 0.4s) 已补音轨(aac128k)") << suffix;
    const fs::path result = folder / task_of(1)["file"].as_text();
    EXPECT_THAT(result.filename().native(), AllOf(StartsWith(stem + "_"), EndsWith(".mp4")))
        << suffix;
    EXPECT_EQ(read_file(folder / (stem + suffix)), "mine") << suffix;
    remove_file(folder / (stem + suffix));
    remove_file(result);
    EXPECT_THAT(test::names_in(folder), testing::IsEmpty()) << suffix;
  }
}

// With its index in front, half a file probes as well as the whole.
TEST_F(Pipeline, AFileCutShortIsNoVideoAndAnOriginalCutShortGivesWayToATranscode) {
  const size_t size =
      read_file(test::make_clip(server.file("clip"),
                                {.seconds = 2,
                                 .options = "-c:v libx264 -preset ultrafast "
                                            "-pix_fmt yuv420p -movflags +faststart"}))
          .size();
  const std::string half = fmt::format("clip?only={}", size / 2);
  offer(1, {.original_url = original(half)});
  offer(2, {.transcode = half});
  const Json state = run(2);

  EXPECT_THAT(column("status"), ElementsAre("完成", "失败"));
  EXPECT_THAT(column("verdict"), ElementsAre("转码✓(对账 90×160 2.0s)", ""));
  EXPECT_EQ(state["stats"]["origHits"], 0);
  EXPECT_THAT(desk.log(), AllOf(HasSubstr(id(1) + " 原画✗(文件不完整)，删除坏文件"),
                                HasSubstr("✘ " + id(2) + " 失败[BROKEN_FILE]: 视频文件不完整"),
                                Not(HasSubstr("ffprobe"))));
  EXPECT_THAT(test::names_in(folder), ElementsAre(HasSubstr(id(1))));
}

// Some servers and muxers leave bytes after the last box that hold no media.
TEST_F(Pipeline, AWholeOriginalWithStrayBytesAfterItsLastBoxStaysTheOriginal) {
  const std::string front = read_file(
      test::make_clip(server.file("front"), {.options = "-c:v libx264 -preset ultrafast "
                                                        "-pix_fmt yuv420p -movflags +faststart"}));
  const std::string back = read_file(test::make_clip(server.file("back")));
  const std::vector<std::pair<std::string, std::string>> originals{
      {"one zero byte", front + std::string(1, '\0')},
      {"four zero bytes", front + std::string(4, '\0')},
      {"seven zero bytes", front + std::string(7, '\0')},
      {"a line end", front + "\r\n"},
      {"16 bytes of 0xFF", front + std::string(16, '\xff')},
      {"index at the end, four zero bytes", back + std::string(4, '\0')}};
  for (size_t row = 0; row < originals.size(); ++row) {
    const std::string name = fmt::format("padded{}", row);
    server.put(name, originals[row].second);
    offer(static_cast<int>(row) + 1, {.original_url = original(name), .transcode = "none"});
  }
  run(static_cast<int>(originals.size()));

  EXPECT_THAT(column("original"), Each(true));
  EXPECT_THAT(column("verdict"), Each("原画✓(对账 90×160 0.4s)"));
  for (size_t row = 0; row < originals.size(); ++row) {
    const fs::path file = folder / task_of(static_cast<int>(row) + 1)["file"].as_text();
    EXPECT_TRUE(is_file(file) && read_file(file) == originals[row].second) << originals[row].first;
  }
  EXPECT_THAT(desk.log(), Not(HasSubstr("原画✗")));
}

// Only the verdict of a missing ffprobe may blame it.
TEST_F(Pipeline, AFileDroppedOrKeptUncheckedSaysWhy) {
  test::make_clip(server.file("clip"));
  struct Row {
    bool ffprobe;  // false: there is none; true: one that gives no answer
    bool original;
    std::string verdict;
    std::string logged;
  };
  const std::vector<Row> rows{
      {true, true, "转码△(文件无法读取)", " 原画✗(文件无法读取)，删除坏文件，回退转码档"},
      {true, false, "转码△(文件无法读取)", ""},
      {false, true, "转码△(本机无 ffprobe 未对账)", " 原画✗(本机无 ffprobe，未对账)，删除坏文件"},
      {false, false, "转码△(本机无 ffprobe 未对账)", ""}};
  fake_tool("ffmpeg", "exec " + find_program("ffmpeg").value().native() + " \"$@\"");
  for (size_t row = 0; row < rows.size(); ++row) {
    const Row& it = rows[row];
    const int work = static_cast<int>(row) + 1;
    offer(work, {.original_url = it.original ? original("clip") : ""});
    remove_file(app.paths.tools_dir() / "ffprobe");
    if (it.ffprobe) fake_tool("ffprobe", "exit 1");
    const test::ScopedVariable path("PATH", it.ffprobe ? getenv("PATH") : "/nowhere");
    const size_t seen = desk.log().size();
    run(0, id(work));
    const std::string logged = desk.log().substr(seen);

    const Json task = task_of(work);
    EXPECT_EQ(task["verdict"], it.verdict) << row;
    EXPECT_EQ(task["status"], "完成") << row;
    if (!it.logged.empty()) {
      EXPECT_THAT(logged, HasSubstr(id(work) + it.logged));
    }
    if (it.ffprobe) {
      EXPECT_THAT(logged, Not(HasSubstr("ffprobe"))) << row;
    }
  }
}

TEST_F(Pipeline, EachFailureEndsOnlyItsOwnItemAndLeavesNoFile) {
  fake_clip();
  offer(1, {.transcode = "clip?status=200"});
  offer(2, {.transcode = "clip?to=https://untrusted.douyinvod.com/clip"});
  offer(3, {.transcode = "clip?cut=100"});
  desk.host.on("resolve " + id(4), R"({"reply": {"ok": false, "error": "detail timeout"}})"_json);
  desk.host.on("resolve " + id(5), R"({"reply": {"ok": true, "detail": {"aweme_id": 5}}})"_json);
  desk.host.on("resolve " + id(6), R"({"exit": 3})"_json);
  offer(7, {});
  const Json state = run(7, "https://evil.test/a https://untrusted.douyin.com/b");

  for (const std::string& line :
       {id(1) + " 失败[NO_VERIFIED]: 所有播放地址验证失败", id(2) + " 失败[NO_VERIFIED]",
        id(3) + " 失败[INCOMPLETE]: 下载不完整（400/2000 字节）。",
        id(4) + " 失败[RESOLVE]: detail timeout", id(5) + " 失败[WORK_ID_MISMATCH]",
        id(6) + " 失败[HOST_DEAD]", std::string("https://evil.test/a 失败[INVALID_INPUT]"),
        std::string("https://untrusted.douyin.com/b 异常: SSLError")}) {
    EXPECT_THAT(desk.log(), HasSubstr("✘ " + line));
  }
  EXPECT_THAT(column("status"),
              ElementsAre("失败", "失败", "失败", "失败", "失败", "失败", "完成"));
  EXPECT_THAT(test::names_in(folder), ElementsAre(HasSubstr(id(7))));
  EXPECT_EQ(state["stats"]["playTimeouts"], 1);
}

TEST_F(Pipeline, ThreeFailedOriginalsInARowTripTheBreakerForThatBatch) {
  fake_clip();
  for (int work = 1; work <= 5; ++work) offer(work, {.original_url = original("clip?status=429")});
  EXPECT_EQ(run(5)["health"]["level"], "red");
  EXPECT_EQ(times_logged("原画验证未通过（NOT_MP4）"), 3U);
  EXPECT_EQ(times_logged("熔断"), 1U);
  EXPECT_THAT(column("status"), Each("完成"));

  offer(1, {.original_url = original("clip")});
  EXPECT_EQ(run(1)["stats"]["origHits"], 1);
}

}  // namespace
}  // namespace tesmar::fetch
