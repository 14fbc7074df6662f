#include "base/text.h"
#include "fixture.h"
#include "hub/downloads/background.h"

namespace tesmar::test {
namespace {

using testing::Each;

struct ChangedProducts : hub::PoolEvents {
  void sync_push_enqueue(const std::string& product_id) override { ids.push_back(product_id); }
  void auto_push_pool(const std::string&) override { ADD_FAILURE(); }
  void meta_auto_push(const std::string&) override { ADD_FAILURE(); }
  void group_remove_event(const std::vector<std::string>&) override { ADD_FAILURE(); }

  std::vector<std::string> ids;
};

struct DownloadPoller : DownloadsTest {
  JsonObject task(const std::string& id, const char* status, const JsonObject& more = {}) {
    JsonObject fields{{"workId", id}, {"status", status}, {"batch", batch_folder()}};
    fields.update(more);
    return fields;
  }
  void poll(const JsonArray& tasks) {
    show({{"tasks", tasks}});
    poller.poll();
  }
  void miss(int times) {
    answer("/api/state", nullptr);
    for (int i = 0; i < times; ++i) poller.poll();
  }
  std::string save(const std::string& name) { return root.write(batch_folder() + "/" + name, ""); }

  ChangedProducts group;
  hub::Poller poller{hub.db, hub.batches, hub.download_app, hub.outputs, group, hub.log};
};

TEST_F(DownloadPoller, ProgressIsMirroredUntilEveryVideoHasEnded) {
  start();
  poll({task(V1, "失败"), "no task", task(V1, "等待"), task(V2, "适配中", {{"percent", 37.9}}),
        task(V3, "转码中", {{"percent", "60"}})});
  EXPECT_THAT(videos("kavri_stage || kavri_percent"),
              ElementsAre("排队中0", "提取中37", "转码中60"));
  EXPECT_THAT(group.ids, IsEmpty());

  const JsonObject failed = task(V3, "失败", {{"title", "三"}});
  poll({task(V1, "下载中"), task(V2, "完成", {{"batch", "an older one"}}), failed});
  EXPECT_THAT(videos(), ElementsAre("处理中", "处理中", "失败"));
  EXPECT_THAT(jobs(), ElementsAre("issued"));

  const std::string file = save("a_" + V1 + ".mp4");
  poll({task(V1, "完成", {{"verdict", "原画✓"}, {"title", "一"}}), task(V2, "完成"), failed});
  EXPECT_THAT(videos("kavri_status || title || verdict || file_path"),
              ElementsAre("完成一原画✓" + file, "完成", "失败三"));
  EXPECT_THAT(jobs(), ElementsAre("completed"));
  EXPECT_THAT(group.ids, ElementsAre("P"));
  EXPECT_EQ(split(log(), "任务失败: " + V3).size(), 2);
  EXPECT_THAT(log(), HasSubstr(V1 + " (verdict=原画✓) 产出已定位: a_" + V1 + ".mp4\n"));
  EXPECT_THAT(log(), HasSubstr(V2 + " (verdict=) 产出未定位（产出目录无此片）\n"));
  EXPECT_THAT(log(), HasSubstr("kavri任务全部完成 job=1 batch=" + batch_folder()));
}

TEST_F(DownloadPoller, TheFileThatTheAppNamesComesFirst) {
  start();
  const std::string named = save("no id.mp4");
  save(V1 + ".mp4");
  const std::string searched = save(V2 + ".mp4");
  root.write("pools/P_P/outside.mp4", "");
  const auto done = [&](const std::string& id, const char* file) {
    return task(id, "完成", {{"batchDir", batch_folder()}, {"file", file}});
  };
  poll({done(V1, "no id.mp4"), done(V2, "gone.mp4"), done(V3, "../outside.mp4")});
  EXPECT_THAT(videos("file_path"), ElementsAre(named, searched, ""));
}

TEST(BatchView, AJobIsLostOnlyWhenTheAppWillNeverReportIt) {
  const std::pair<const char*, bool> cases[] = {
      {R"({})", true},
      {R"({"running": false, "batch": "ours"})", true},
      {R"({"running": true, "batch": "other"})", true},
      {R"({"running": true, "batch": "ours"})", false},
      {R"({"running": true, "batch": ""})", false},
      {R"({"tasks": [{"workId": 2, "batch": "ours"}]})", false},
      {R"({"tasks": [{"workId": "2"}]})", false},
      {R"({"tasks": [{"workId": "2", "batch": "other"}, {"workId": "3", "batch": "ours"}]})",
       true}};
  for (const auto& [text, lost] : cases) {
    const Json state = parse_json(text);
    const hub::BatchView view(state.as_object(), "ours");
    EXPECT_EQ(view.kavri_lost({"1", "2"}), lost) << text;
    EXPECT_FALSE(view.kavri_lost({})) << text;
  }
}

TEST_F(DownloadPoller, ALostJobKeepsWhatIsOnDiskAndCanBeSentAgain) {
  start();
  const std::string file = save(V2 + ".mp4");
  poll({});
  EXPECT_THAT(videos("kavri_status || file_path"), ElementsAre("失败", "完成" + file, "失败"));
  EXPECT_THAT(group.ids, ElementsAre("P"));
  EXPECT_THAT(log(),
              HasSubstr("kavri中断判定（引擎可达但本批任务已随引擎重启丢失）job=1 剩余 3 条："
                        "1 条搜到成品记完成，2 条判失败（可重新提交）"));
  EXPECT_EQ(start()["skipped"], 1);
  EXPECT_THAT(jobs(), ElementsAre("failed", "issued"));
}

TEST_F(DownloadPoller, AVideoSentAgainIsNotFailedByItsEarlierJob) {
  start({V1, V2});
  const JsonArray first_batch{task(V1, "失败"), task(V2, "下载中")};
  poll(first_batch);
  time.advance(60);
  show({{"running", true}});
  start({V1});
  poll(first_batch);
  EXPECT_THAT(videos(), ElementsAre("排队中", "处理中", ""));

  // The scheduler sees the first batch end before the poller does, and the new task hides the old.
  hub.batches.dispatch_next();
  poll({task(V1, "下载中", {{"batch", jobs("batch_dir").at(1)}}), task(V2, "完成")});
  EXPECT_THAT(videos("kavri_status || kavri_stage"), ElementsAre("处理中下载中", "完成完成", ""));
  EXPECT_THAT(jobs(), ElementsAre(Not("issued"), "issued"));
}

TEST_F(DownloadPoller, AVideoThatTheAppFinishesAfterAStopIsRecorded) {
  start();
  const auto app_shows = [&](bool running, const JsonArray& tasks) {
    show({{"running", running}, {"batch", batch_folder()}, {"tasks", tasks}});
  };
  app_shows(true, {task(V1, "下载中"), task(V2, "等待"), task(V3, "等待")});
  answer("/api/stop", R"({"ok": true})"_json);
  EXPECT_EQ(client.post("/api/kavri/stop", JsonObject{{"productId", "P"}}).json()["canceled"], 1);
  EXPECT_THAT(videos(), Each("失败"));

  // It goes on with the item it was on, and ends the batch once that is done.
  app_shows(true, {task(V1, "适配中", {{"percent", 50}}), task(V2, "等待"), task(V3, "等待")});
  poller.poll();
  EXPECT_THAT(videos("kavri_stage"), Each("失败"));
  const std::string file = save("01_" + V1 + ".mp4");
  app_shows(false, {task(V1, "完成", {{"verdict", "原画✓"}}), task(V2, "失败"), task(V3, "失败")});
  poller.poll();
  EXPECT_THAT(videos("kavri_status || verdict || file_path"),
              ElementsAre("完成原画✓" + file, "失败", "失败"));
  EXPECT_THAT(jobs(), ElementsAre("failed"));
  EXPECT_THAT(group.ids, ElementsAre("P"));

  // The app is done with the batch, so the hub no longer follows it.
  app_shows(false, {task(V2, "完成")});
  poller.poll();
  EXPECT_THAT(videos(), ElementsAre("完成", "失败", "失败"));
  EXPECT_EQ(start()["skipped"], 1);
}

// As with a job that is not stopped, a file on disk counts once the app can no longer say.
TEST_F(DownloadPoller, AFileThatAStoppedJobLeftIsRecordedWhenTheAppGoesAway) {
  answer("/api/stop", R"({"ok": true})"_json);
  for (const bool restarts : {true, false}) {
    SCOPED_TRACE(restarts ? "restarts" : "stays away");
    start();
    show({{"running", true}, {"batch", batch_folder()}, {"tasks", JsonArray{task(V1, "下载中")}}});
    EXPECT_EQ(client.post("/api/kavri/stop", JsonObject{{"productId", "P"}}).json()["canceled"], 1);
    const std::string file = save("01_" + V1 + ".mp4");
    if (restarts) {
      poll({});
    } else {
      miss(6);
    }
    EXPECT_THAT(videos("kavri_status || file_path"), ElementsAre("完成" + file, "失败", "失败"));
    show({});
    run_sql(hub.db, "UPDATE pool_videos SET kavri_status='', file_path=''");
    fs::remove(file);
  }
}

TEST_F(DownloadPoller, SixMissesInARowEndAJobAndSpareItsVerdicts) {
  start();
  miss(4);
  save(V1 + ".mp4");
  const JsonArray snapshot{task(V1, "完成", {{"verdict", "原画✓"}}), task(V2, "下载中")};
  poll(snapshot);
  poll(snapshot);  // a finish seen again is no news
  miss(5);
  answer("/api/state", JsonArray());  // neither a miss nor a sign of life
  EXPECT_THROW(poller.poll(), Error);
  EXPECT_THAT(jobs(), ElementsAre("issued"));

  miss(1);
  EXPECT_THAT(jobs(), ElementsAre("failed"));
  EXPECT_THAT(videos("kavri_status || verdict"), ElementsAre("完成原画✓", "失败", "失败"));
  EXPECT_THAT(group.ids, ElementsAre("P"));
  EXPECT_THAT(log(), HasSubstr("（引擎不可达连续 6 轮）job=1 剩余 2 条：0 条"));
}

TEST_F(DownloadPoller, APassThatFailsInTheBackgroundIsLogged) {
  start();
  answer("/api/state", JsonArray());
  Tasks tasks(0.001);
  hub::start_download_tasks(tasks, hub.outputs, poller, hub.batches, hub.log);
  EXPECT_TRUE(test::eventually([&] { return contains(log(), "kavri 轮询异常: TypeError"); }));
}

TEST_F(DownloadPoller, AJobIsNotPolledBeforeTheAppHasAnsweredItsStart) {
  meanwhile([&] { poller.poll(); });
  EXPECT_EQ(start()["ok"], true);
  EXPECT_THAT(jobs(), ElementsAre("issued"));
  EXPECT_THAT(videos(), Each("处理中"));
  EXPECT_THAT(log(), Not(HasSubstr("轮询失败")));
}

}  // namespace
}  // namespace tesmar::test
