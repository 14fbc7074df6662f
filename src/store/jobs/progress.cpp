#include "store/jobs/progress.h"

namespace tesmar::store {
namespace {

void kavri_job_finish_video(Connection& sql, const FinishedVideo& video) {
  sql.execute(R"(
      UPDATE pool_videos
      SET kavri_status='完成', kavri_stage='完成', kavri_percent=100, verdict=?,
          file_path=COALESCE(NULLIF(?, ''), file_path), title=COALESCE(NULLIF(title, ''), ?)
      WHERE video_id=?)",
              video.verdict, video.file_path, video.title, video.video_id);
}

void kavri_job_fail_video(Connection& sql, const FailedVideo& video) {
  sql.execute(R"(
      UPDATE pool_videos
      SET kavri_status='失败', kavri_stage='失败', title=COALESCE(NULLIF(title, ''), ?)
      WHERE video_id=? AND kavri_status!='完成')",
              video.title, video.video_id);
}

void kavri_job_progress_many(Connection& sql, const std::vector<VideoProgress>& videos) {
  for (const VideoProgress& video : videos) {
    sql.execute(R"(
        UPDATE pool_videos SET kavri_stage=?, kavri_percent=?
        WHERE video_id=? AND kavri_status IN ('处理中', '排队中'))",
                video.stage, video.percent, video.video_id);
  }
}

}  // namespace

void kavri_job_record(Database& db, int64_t job_id, const JobNews& news) {
  const bool videos_ended = !news.finished.empty() || !news.failed.empty();
  if (!videos_ended && news.progress.empty() && !news.status) return;

  Session sql(db);
  for (const FinishedVideo& video : news.finished) kavri_job_finish_video(sql, video);
  for (const FailedVideo& video : news.failed) kavri_job_fail_video(sql, video);
  kavri_job_progress_many(sql, news.progress);
  const std::string now = db.clock().time_text();
  if (news.status) {
    kavri_job_status(sql, job_id, *news.status, now);
  } else if (videos_ended) {
    sql.execute("UPDATE kavri_jobs SET updated_at=? WHERE id=?", now, job_id);
  }
  sql.commit();
}

void kavri_job_fail(Database& db, const DownloadJob& job) {
  JobNews news{.status = "failed"};
  for (const std::string& video_id : job.video_ids) news.failed.push_back({video_id});
  kavri_job_record(db, job.id, news);
}

}  // namespace tesmar::store
