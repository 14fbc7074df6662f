#include <algorithm>

#include "base/text.h"
#include "fixture.h"
#include "hub/downloads/background.h"

namespace tesmar::test {
namespace {

using testing::Each;

const Json BUSY = R"({"ok": false, "message": "已有批次在跑，请等它结束"})"_json;

struct DownloadBatches : DownloadsTest {
  void queue(const std::vector<std::string>& ids) {
    show({{"running", true}});
    start(ids);
    show({});
  }
};

TEST_F(DownloadBatches, AStartSendsWhatHasNoFileYet) {
  mark_done(V1, "");
  mark_done(V2, "/here.mp4");
  EXPECT_EQ(start({V3, V2, V1}),
            Json(JsonObject{{"ok", true}, {"jobId", 1}, {"batch", BATCH}, {"skipped", 1}}));

  const std::string page = "https://www.douyin.com/video/";
  EXPECT_THAT(posted(), ElementsAre(JsonObject{{"links", page + V3 + " " + page + V1},
                                               {"batch", batch_folder()},
                                               {"out_dir", batch_folder()}}));
  EXPECT_TRUE(is_folder(batch_folder()));
  EXPECT_THAT(jobs("batch_dir"), ElementsAre(batch_folder()));
  EXPECT_THAT(videos(), ElementsAre("处理中", "完成", "处理中"));
  EXPECT_THAT(log(), HasSubstr("job=1 batch=" + BATCH + " videos=2 跳过已完成=1 resp="));
}

TEST_F(DownloadBatches, OnlyTheFirst200IdsCount) {
  mark_done(V2, "/here.mp4");
  std::vector<std::string> ids(250, V1);
  std::fill_n(ids.begin() + 190, 20, V2);
  EXPECT_EQ(start(ids)["skipped"], 10);
  EXPECT_EQ(split_words(posted().at(0)["links"].as_text()).size(), 190);
}

TEST_F(DownloadBatches, ARefusedRequestLeavesNoJob) {
  for (const char* body : {R"({"videoIds": ["1"]})", R"({"productId": "P", "videoIds": "1"})",
                           R"({"productId": "P", "videoIds": []})"}) {
    EXPECT_EQ(client.post_bytes("/api/kavri/start", body).json()["error"],
              "productId 与 videoIds 必填");
  }
  mark_done(V1, "/here.mp4");
  EXPECT_EQ(start({V1})["error"], "所选视频均已完成，无需重复处理");
  show({{"running", true}, {"slots", R"([null, {"loggedIn": false}])"_json}});
  EXPECT_EQ(start()["needLogin"], true);
  answer("/api/state", nullptr);
  EXPECT_THAT(start()["error"].as_text(), StartsWith("kavri引擎未运行"));
  EXPECT_THAT(jobs(), IsEmpty());
  EXPECT_THAT(posted(), IsEmpty());
}

TEST_F(DownloadBatches, AFailedHandOverFailsTheJobAndItsVideos) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"ok": false, "message": "磁盘空间不足", "error": "x"})", "磁盘空间不足"},
      {R"({"message": "", "error": "x"})", "x"},
      {"{}", "引擎拒绝任务"},
      {"null", "HTTP Error 503"}};
  int job = 0;
  for (const auto& [reply, error] : cases) {
    answer("/api/start", parse_json(reply));
    EXPECT_EQ(start(), Json(JsonObject{{"ok", false}, {"error", error}, {"jobId", ++job}}));
    EXPECT_THAT(jobs(), Each("failed"));
    EXPECT_THAT(videos(), Each("失败"));
  }
}

TEST_F(DownloadBatches, AProductIdNeverLeadsOutOfThePoolRoot) {
  EXPECT_EQ(start({V1}, "/../../outside")["ok"], true);
  EXPECT_EQ(posted().at(0)["batch"], BATCH);
  EXPECT_FALSE(posted().at(0).members().contains("out_dir"));
  EXPECT_THAT(jobs("batch_dir"), ElementsAre(BATCH));
  EXPECT_THAT(list_folder(root / "pools"), IsEmpty());
  EXPECT_FALSE(path_exists(root / "outside_"));
  EXPECT_THAT(log(), HasSubstr("kavri批次目录创建失败 pid=/../../outside batch=" + BATCH));
}

TEST_F(DownloadBatches, QueuedJobsGoOneAtATimeOnceTheAppIsIdle) {
  show({{"running", true}});
  EXPECT_EQ(start({V1})["message"], "已排队，当前任务结束后自动开始");
  start({V2});
  hub.batches.dispatch_next();
  EXPECT_THAT(posted(), IsEmpty());
  EXPECT_FALSE(path_exists(batch_folder()));

  show({});
  hub.batches.dispatch_next();
  EXPECT_THAT(videos(), ElementsAre("处理中", "排队中", ""));
  EXPECT_EQ(posted().at(0)["batch"], batch_folder());
  EXPECT_EQ(jobs("batch_dir").at(0), batch_folder());
  // The folder's name is written in escapes.
  const std::string sent = posted_bytes().at(0);
  EXPECT_THAT(sent, HasSubstr("\\u6279\\u6b21"));
  EXPECT_TRUE(std::ranges::all_of(sent, [](unsigned char byte) { return byte < 0x80; })) << sent;

  // An issued job holds the queue only while the app cannot say that it is idle.
  answer("/api/state", JsonArray());
  hub.batches.dispatch_next();
  EXPECT_THAT(jobs(), ElementsAre("issued", "queued"));
  answer("/api/state", JsonObject());
  hub.batches.dispatch_next();
  EXPECT_THAT(jobs(), Each("issued"));
}

TEST_F(DownloadBatches, AJobThatTheAppTurnsAwayComesBackToTheSameFolder) {
  choose_root(fs::relative(root / "relative"));
  answer("/api/start", BUSY);
  EXPECT_EQ(start()["message"], "引擎正在处理上一批，已排队，结束后自动开始");
  hub.batches.dispatch_next();
  answer("/api/start", nullptr);
  hub.batches.dispatch_next();
  EXPECT_THAT(jobs(), ElementsAre("queued"));
  EXPECT_THAT(videos(), Each("排队中"));
  EXPECT_THAT(log(), HasSubstr("kavri补发等引擎空闲 job=1"));
  EXPECT_THAT(log(), HasSubstr("kavri暂不可达（排队保留）job=1: HTTPError"));

  ASSERT_EQ(posted().size(), 3);
  EXPECT_THAT(posted(), Each(posted()[0]));
  const fs::path folder = posted()[0]["out_dir"].as_text();
  EXPECT_TRUE(folder.is_absolute());
  EXPECT_EQ(resolved(folder), resolved(root / "relative/P_P" / BATCH));
}

TEST_F(DownloadBatches, ARefusedDispatchFailsTheJob) {
  queue({V1, V2});
  mark_done(V2, "");
  answer("/api/start", R"({"ok": false, "error": "no"})"_json);
  hub.batches.dispatch_next();
  EXPECT_THAT(jobs(), ElementsAre("failed"));
  EXPECT_THAT(videos(), ElementsAre("失败", "完成", ""));
  EXPECT_THAT(log(), HasSubstr("kavri补发被拒 job=1: no\n"));
}

TEST_F(DownloadBatches, AStopCancelsWhateverTheAppAnswers) {
  EXPECT_EQ(client.post("/api/kavri/stop", JsonObject{{"productId", " "}}).json()["error"],
            "productId 必填");
  EXPECT_THAT(posted(), IsEmpty());

  const std::pair<const char*, const char*> cases[] = {
      {R"({"ok": true})", "引擎批次已停止"},
      {R"({"ok": false, "message": "当前没有在跑的批次"})", "当前没有在跑的批次"},
      {"{}", "引擎无在跑批次"},
      {"null", "引擎不可达（HTTPError），仅取消本地任务"}};
  for (const auto& [reply, note] : cases) {
    show({});
    start({V1});
    queue({V2});
    show({{"running", true}, {"batch", batch_folder()}});
    answer("/api/stop", parse_json(reply));
    EXPECT_EQ(client.post("/api/kavri/stop", JsonObject{{"productId", " P "}}).json(),
              Json(JsonObject{{"ok", true}, {"message", note}, {"canceled", 2}}));
    EXPECT_THAT(videos(), ElementsAre("失败", "失败", ""));
  }
}

TEST_F(DownloadBatches, AStopTellsTheAppOnlyWhenItRunsABatchOfTheProduct) {
  struct Case {
    JsonObject state;
    bool told;
    const char* note;
  };
  const Case cases[] = {
      {{{"running", true}, {"batch", batch_folder()}}, true, "引擎批次已停止"},
      {{{"running", true}, {"batch", batch_folder() + "0"}}, false, "引擎正在跑其他批次，未打断"},
      {{{"running", true}}, false, "引擎正在跑其他批次，未打断"},
      {{{"running", false}, {"batch", batch_folder()}}, false, "引擎无在跑批次"}};
  answer("/api/stop", R"({"ok": true})"_json);
  const auto stops = [&] { return std::ranges::count(posted(), Json(JsonObject())); };
  for (const auto& [state, told, note] : cases) {
    start({V1});
    show(state);
    const int64_t before = stops();
    EXPECT_EQ(client.post("/api/kavri/stop", JsonObject{{"productId", "Q"}}).json()["canceled"], 0);
    EXPECT_EQ(stops(), before) << note;
    EXPECT_THAT(videos(), ElementsAre("处理中", "", ""));

    EXPECT_EQ(client.post("/api/kavri/stop", JsonObject{{"productId", "P"}}).json(),
              Json(JsonObject{{"ok", true}, {"message", note}, {"canceled", 1}}));
    EXPECT_EQ(stops() - before, told ? 1 : 0) << note;
    show({});
  }
  start({V1});
  answer("/api/state", nullptr);
  EXPECT_EQ(client.post("/api/kavri/stop", JsonObject{{"productId", "P"}}).json()["message"],
            "引擎不可达（HTTPError），仅取消本地任务");
  EXPECT_THAT(videos(), ElementsAre("失败", "", ""));
}

TEST_F(DownloadBatches, AHubThatStopsDuringAStartLeavesTheJobToTheNextOne) {
  std::atomic<bool> answering = false;
  Tasks request;
  meanwhile([&] {
    request.request_stop();
    eventually([&] { return answering.load(); });
  });
  request.once([&] { hub.batches.start_kavri({{"productId", "P"}, {"videoIds", JsonArray{V1}}}); });
  request.join();
  answering = true;
  meanwhile({});
  EXPECT_EQ(hub.batches.jobs_to_poll().size(), 1);
}

TEST_F(DownloadBatches, TheBackgroundTasksCarryAQueuedJobToItsEnd) {
  mark_done(V2, "");
  const fs::path unrecorded = root.write("pools/" + V2 + ".mp4", "");
  queue({V1});
  meanwhile([&] { show({{"tasks", JsonArray{JsonObject{{"workId", V1}, {"status", "完成"}}}}}); });
  hub::start_download_tasks(hub.tasks, hub.outputs, hub.poller, hub.batches, hub.log);
  EXPECT_TRUE(eventually([&] { return jobs().at(0) == "completed"; }));
  EXPECT_TRUE(eventually([&] { return videos("file_path").at(1) == unrecorded; }));
}

TEST_F(DownloadBatches, VariantsAreRefused) {
  const Json refusal = R"({"ok": false, "error": "本版本不包含裂变功能"})"_json;
  for (const std::string name : {"state", "products", "sources", "start", "cancel", "open"}) {
    const std::string path = "/api/zediraz/" + name;
    const Answer reply =
        name == "state" || name == "products" ? client.get(path) : client.post(path);
    EXPECT_EQ(reply.status, 200) << name;
    EXPECT_EQ(reply.json(), refusal) << name;
  }
}

}  // namespace
}  // namespace tesmar::test
