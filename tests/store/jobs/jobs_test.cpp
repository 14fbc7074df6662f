#include "store/jobs/progress.h"
#include "support/test_store.h"

namespace tesmar::store {
namespace {

const std::vector<std::string> ALL{"a", "b", "c", "d", "e"};

struct DownloadJobs : testing::Test, test::TestStore {
  DownloadJobs() { reset_videos(); }

  // One video in each status.
  void reset_videos() {
    test::run_sql(db, R"(
        INSERT OR REPLACE INTO pool_videos(video_id, product_id, added_at, kavri_status,
                                           kavri_stage, kavri_percent, kavri_batch)
        VALUES ('a','P','','','old',37,'B'), ('b','P','','排队中','old',37,'B'),
               ('c','P','','处理中','old',37,'B'), ('d','P','','完成','old',37,'B'),
               ('e','P','','失败','old',37,'B'))");
  }

  // Each video that has changed since then.
  std::vector<std::string> changed() {
    return Session(db).column<std::string>(R"(
        SELECT printf('%s %s %s %d %s', video_id, kavri_status, kavri_stage, kavri_percent,
                      kavri_batch)
        FROM pool_videos WHERE kavri_stage!='old' ORDER BY video_id)");
  }

  Json jobs(const std::string& columns) {
    return test::select(db, "SELECT " + columns + " FROM kavri_jobs");
  }
};

TEST_F(DownloadJobs, ANewJobTakesItsVideosWhateverTheyWere) {
  kavri_job_create(db, "P", {"d", "无"});
  kavri_job_create_queued(db, "P", {"c"});
  EXPECT_THAT(changed(), ElementsAre("c 排队中 排队中 0 批次20250310-120000",
                                     "d 处理中 等待 0 批次20250310-120000"));
  EXPECT_EQ(jobs("id, video_ids, status, created_at"), R"([
      [1, "[\"d\", \"\\u65e0\"]", "issued", "2025-03-10 12:00:00"],
      [2, "[\"c\"]", "queued", "2025-03-10 12:00:00"]])"_json);

  const std::vector<DownloadJob> pending = kavri_pending_jobs(db);
  ASSERT_EQ(pending.size(), 1);
  EXPECT_THAT(pending[0].video_ids, ElementsAre("d", "无"));
}

TEST_F(DownloadJobs, ARequeuedJobKeepsItsPlaceAndItsFinishedVideos) {
  kavri_job_create_queued(db, "P", {});
  time.advance(-60);
  kavri_job_create(db, "P", {});
  kavri_job_create_queued(db, "P", {});
  time.advance(120);
  kavri_job_requeue(db, 2, {"a", "d", "e"});

  EXPECT_THAT(changed(), ElementsAre("a 排队中 排队中 0 B", "e 排队中 排队中 0 B"));
  const auto id = [](int64_t value) { return testing::Field(&DownloadJob::id, value); };
  EXPECT_THAT(kavri_jobs_queued(db, 5), ElementsAre(id(2), id(3), id(1)));
  EXPECT_THAT(kavri_jobs_queued(db, 1), ElementsAre(id(2)));
}

TEST_F(DownloadJobs, ADispatchStartsOnlyWhatIsStillQueued) {
  kavri_job_create_queued(db, "P", ALL);
  reset_videos();
  kavri_batch_dir_set(db, 1, "/folder");
  kavri_job_dispatch(db, 1);
  kavri_job_dispatch(db, 99);
  EXPECT_THAT(changed(), ElementsAre("b 处理中 等待 0 /folder"));
  EXPECT_EQ(jobs("status, batch_dir"), R"([["issued", "/folder"]])"_json);
}

TEST_F(DownloadJobs, ACancelFailsTheOpenJobsOfOneProduct) {
  kavri_job_create(db, "P", ALL);
  kavri_job_create_queued(db, "P", {"b"});
  kavri_job_record(db, kavri_job_create(db, "P", {}).id, {.status = "completed"});
  kavri_job_create(db, "other", {});
  reset_videos();

  EXPECT_EQ(kavri_jobs_cancel(db, "P"), 2);
  EXPECT_THAT(changed(), ElementsAre("b 失败 失败 37 B", "c 失败 失败 37 B"));
  EXPECT_EQ(jobs("status"), R"([["failed"], ["failed"], ["completed"], ["issued"]])"_json);
}

TEST_F(DownloadJobs, LateNewsNeverUndoesAnEnd) {
  kavri_job_create(db, "P", {});
  time.advance(5);
  JobNews news;
  for (const std::string& id : ALL) news.progress.push_back({id, "下载中", 150});
  kavri_job_record(db, 1, news);
  EXPECT_THAT(changed(), ElementsAre("b 排队中 下载中 150 B", "c 处理中 下载中 150 B"));
  EXPECT_EQ(jobs("updated_at"), R"([["2025-03-10 12:00:00"]])"_json);

  reset_videos();
  kavri_job_record(db, 1, {.finished = {{"e"}}, .failed = {{"c"}, {"d"}}});
  EXPECT_THAT(changed(), ElementsAre("c 失败 失败 37 B", "e 完成 完成 100 B"));
  EXPECT_EQ(jobs("status, updated_at"), R"([["issued", "2025-03-10 12:00:05"]])"_json);
}

TEST_F(DownloadJobs, AnEndKeepsTheKnownTitleAndFileButNotTheVerdict) {
  test::run_sql(db, R"(
      UPDATE pool_videos SET file_path='old.mp4', verdict='old';
      UPDATE pool_videos SET title='mine' WHERE video_id IN ('a', 'c'))");
  kavri_job_record(db, 1,
                   {.finished = {{"a", "", "", "theirs"}, {"b", "new.mp4", "new", "theirs"}},
                    .failed = {{"c", "theirs"}, {"e", "theirs"}}});
  EXPECT_EQ(test::select(db, R"(
      SELECT title, file_path, verdict FROM pool_videos WHERE video_id!='d' ORDER BY video_id)"),
            R"([["mine", "old.mp4", ""], ["theirs", "new.mp4", "new"],
                ["mine", "old.mp4", "old"], ["theirs", "old.mp4", "old"]])"_json);
}

}  // namespace
}  // namespace tesmar::store
