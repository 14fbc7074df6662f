#include "fixture.h"

namespace tesmar::fetch {
namespace {

using testing::AllOf;
using testing::Each;
using testing::EndsWith;

struct Batches : Pipeline {
  Batches() {
    fake_clip(540, 960);
    for (int work = 1; work <= 3; ++work) offer(work, {});
  }

  bool host_was_asked(const char* command) const {
    return test::eventually([&] { return contains(dump_json(desk.host.commands()), command); });
  }

  // Every conversion then lasts until the host's gate of that name is released.
  void hold_conversions() const {
    app.state.set_adapt_enabled(true);
    fake_tool("ffmpeg", fmt::format("until [ -e {}/ffmpeg ]; do sleep 0.02; done; exit 1",
                                    app.paths.root.native()));
  }

  bool reaches(const testing::Matcher<std::vector<Json>>& statuses) const {
    return test::eventually([&] { return statuses.Matches(column("status")); });
  }
};

TEST_F(Batches, DownloadsGoOnDuringAConversionAndTheEndWaitsForAllEvenAfterAStop) {
  hold_conversions();
  start(3);
  ASSERT_TRUE(test::eventually(
      [&] { return column("batchDir") == std::vector<Json>(3, folder.native()); }));
  ASSERT_TRUE(reaches(testing::UnorderedElementsAre("适配中", "下载中", "下载中")));
  EXPECT_EQ(desk.client.post("/api/stop").json()["ok"], true);

  desk.host.release("ffmpeg");
  desk.idle_state();
  EXPECT_THAT(column("status"), Each("完成"));
  EXPECT_THAT(test::names_in(folder),
              ElementsAre(StartsWith("01_"), StartsWith("02_"), StartsWith("03_")));
}

TEST_F(Batches, AStopFailsTheCurrentItemAndTheRest) {
  for (int work = 1; work <= 3; ++work) offer(work, {.wait_for = "gate"});
  start(3);
  ASSERT_TRUE(host_was_asked("resolve"));
  desk.client.post("/api/stop");
  desk.idle_state();
  EXPECT_THAT(column("status"), Each("失败"));
  EXPECT_THAT(desk.log(), HasSubstr("失败[STOPPED]: 批次被手动终止"));
  EXPECT_THAT(desk.closed_log(),
              EndsWith("⏹ 批次已终止：剩余 2 条未处理\n批次结束\n"));
  desk.host.release("gate");
}

TEST_F(Batches, AShutdownDoesNotWaitForFfmpegAndKeepsTheDownload) {
  hold_conversions();
  start(1);
  ASSERT_TRUE(reaches(ElementsAre("适配中")));
  app.do_shutdown();
  EXPECT_THAT(test::names_in(folder), ElementsAre(EndsWith(id(1) + ".mp4")));
  EXPECT_THAT(desk.log(), HasSubstr("按下载产出收尾"));
}

// An unchecked file is no result either.
TEST_F(Batches, AShutdownDuringTheCheckCondemnsNoOriginalAndLeavesNoFile) {
  offer(1, {.original_url = original("clip")});
  const fs::path checking = desk.root / "checking";
  fake_tool("ffprobe", fmt::format("touch {}; exec sleep 60", checking.native()));
  start(1);
  ASSERT_TRUE(test::eventually([&] { return is_file(checking); }));
  app.do_shutdown();
  EXPECT_THAT(test::names_in(folder), IsEmpty());
  EXPECT_THAT(desk.log(), AllOf(HasSubstr("失败[STOPPED]"), Not(HasSubstr("删除坏文件"))));
}

TEST_F(Batches, ALostLoginTurnsTheSlotAnonymousButAStopDuringTheCheckDoesNot) {
  desk.host.on("cookies", R"({"wait_for": "never"})"_json);
  start(1);
  ASSERT_TRUE(host_was_asked("cookies"));
  desk.client.post("/api/stop");
  desk.idle_state();
  ASSERT_TRUE(app.state.logged_in("worker-1"));

  desk.host.on("cookies", R"({"reply": {"ok": true, "cookies": []}})"_json);
  run(1);
  EXPECT_FALSE(app.state.logged_in("worker-1"));
  EXPECT_EQ(times_logged("⚠ 检测到登录态丢失"), 1U);
  EXPECT_THAT(column("status"), ElementsAre("完成"));
}

TEST_F(Batches, OneThatCannotBeginIsClosedAllTheSame) {
  const auto expect_refusal = [&](const std::string& line) {
    run(2);
    EXPECT_THAT(desk.closed_log(), EndsWith(line + "\n批次结束\n"));
    EXPECT_THAT(column("status"), ElementsAre("失败", "失败"));
  };
  fs::permissions(app.paths.host_exe(), fs::perms::owner_read);
  expect_refusal("（目录写入被拒绝时请检查程序目录/产出目录权限）");
  remove_file(app.paths.host_exe());
  expect_refusal("⚠ 批次启动失败[NO_HOST]: 缺少 KavriHost.exe。");

  // Stored, but in force only once the batch has been accepted.
  const Json script = desk.signer.sign(R"({"specs": {"diskFloorGb": 1000000000}})"_json);
  write_atomically(app.paths.script_path(), dump_json(script));
  expect_refusal("（水位 1000000000GB），视频无法写入，批次未启动。请手动清理视频文件后重试");
}

TEST_F(Batches, AFullDiskEndsOneMidway) {
  for (int work = 1; work <= 3; ++work) offer(work, {.wait_for = "gate"});
  EXPECT_EQ(desk.client.post("/api/start", JsonObject{{"links", join({id(1), id(2), id(3)}, " ")}})
                .json()["ok"],
            true);
  ASSERT_TRUE(host_was_asked("resolve"));
  desk.root.write("config/tesmar.json", R"({"poolRoot": "/proc"})");  // which never has room
  desk.host.release("gate");
  desk.idle_state();
  EXPECT_THAT(desk.log(), HasSubstr("（水位 3GB），批次中止，剩余 2 条未处理。"));
  EXPECT_THAT(column("status"), testing::UnorderedElementsAre("完成", "失败", "失败"));
}

}  // namespace
}  // namespace tesmar::fetch
