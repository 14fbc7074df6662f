#include "store/jobs/jobs.h"

#include "base/loose.h"

namespace tesmar::store {
namespace {

struct StartingState {
  const char* job;
  const char* video;
  const char* stage;
};
constexpr StartingState ISSUED{"issued", "处理中", "等待"};
constexpr StartingState QUEUED{"queued", "排队中", "排队中"};

DownloadJob create_job(Database& db, const std::string& product_id,
                       const std::vector<std::string>& video_ids, const StartingState& state) {
  const double moment = db.clock().now();
  const std::string now = format_time(moment);
  const std::string batch = "批次" + format_time(moment, "%Y%m%d-%H%M%S");

  Session sql(db);
  sql.execute(R"(
      INSERT INTO kavri_jobs(product_id, video_ids, batch_dir, status, created_at, updated_at)
      VALUES (?,?,?,?,?,?))",
              product_id, dump_json(Json(video_ids), {.ascii = true}), batch, state.job, now, now);
  const int64_t job_id = sql.last_insert_id();
  for (const std::string& video_id : video_ids) {
    sql.execute(R"(
        UPDATE pool_videos SET kavri_status=?, kavri_batch=?, kavri_stage=?, kavri_percent=0
        WHERE video_id=?)",
                state.video, batch, state.stage, video_id);
  }
  sql.commit();
  return {job_id, product_id, video_ids, batch};
}

template <class... Parameters>
std::vector<DownloadJob> jobs_where(Connection& sql, const std::string& condition,
                                    const Parameters&... parameters) {
  const std::string query =
      "SELECT id, product_id, video_ids, batch_dir FROM kavri_jobs WHERE " + condition;
  std::vector<DownloadJob> jobs;
  for (const Row& row : sql.query(query, parameters...)) {
    DownloadJob job{.id = row.integer(0), .product_id = row.text(1), .batch_dir = row.text(3)};
    const Json video_ids = parse_json(row.text(2));
    for (const Json& id : video_ids.as_array()) job.video_ids.push_back(to_text(id));
    jobs.push_back(std::move(job));
  }
  return jobs;
}

}  // namespace

DownloadJob kavri_job_create(Database& db, const std::string& product_id,
                             const std::vector<std::string>& video_ids) {
  return create_job(db, product_id, video_ids, ISSUED);
}

DownloadJob kavri_job_create_queued(Database& db, const std::string& product_id,
                                    const std::vector<std::string>& video_ids) {
  return create_job(db, product_id, video_ids, QUEUED);
}

std::vector<DownloadJob> kavri_pending_jobs(Database& db) {
  Session sql(db);
  return jobs_where(sql, "status='issued'");
}

std::vector<DownloadJob> kavri_jobs_queued(Database& db, int64_t limit) {
  Session sql(db);
  return jobs_where(sql, "status='queued' ORDER BY created_at, id LIMIT ?", limit);
}

std::set<std::string> videos_of_later_jobs(Database& db, int64_t job_id) {
  std::set<std::string> video_ids;
  Session sql(db);
  for (const DownloadJob& job :
       jobs_where(sql, "id>? AND status IN ('issued', 'queued')", job_id)) {
    video_ids.insert(job.video_ids.begin(), job.video_ids.end());
  }
  return video_ids;
}

void kavri_batch_dir_set(Database& db, int64_t job_id, const std::string& path) {
  Session sql(db);
  sql.execute("UPDATE kavri_jobs SET batch_dir=?, updated_at=? WHERE id=?", path,
              db.clock().time_text(), job_id);
  sql.commit();
}

void kavri_job_dispatch(Database& db, int64_t job_id) {
  Session sql(db);
  const std::vector<DownloadJob> found = jobs_where(sql, "id=?", job_id);
  if (found.empty()) return;
  kavri_job_status(sql, job_id, "issued", db.clock().time_text());
  for (const std::string& video_id : found.front().video_ids) {
    sql.execute(R"(
        UPDATE pool_videos
        SET kavri_status='处理中', kavri_batch=?, kavri_stage='等待', kavri_percent=0
        WHERE video_id=? AND kavri_status='排队中')",
                found.front().batch_dir, video_id);
  }
  sql.commit();
}

void kavri_job_requeue(Database& db, int64_t job_id, const std::vector<std::string>& video_ids) {
  Session sql(db);
  kavri_job_status(sql, job_id, "queued", db.clock().time_text());
  for (const std::string& video_id : video_ids) {
    sql.execute(R"(
        UPDATE pool_videos SET kavri_status='排队中', kavri_stage='排队中', kavri_percent=0
        WHERE video_id=? AND kavri_status!='完成')",
                video_id);
  }
  sql.commit();
}

int64_t kavri_jobs_cancel(Database& db, const std::string& product_id) {
  const std::string now = db.clock().time_text();
  Session sql(db);
  const std::vector<DownloadJob> jobs =
      jobs_where(sql, "product_id=? AND status IN ('issued', 'queued')", product_id);
  for (const DownloadJob& job : jobs) {
    kavri_job_status(sql, job.id, "failed", now);
    for (const std::string& video_id : job.video_ids) {
      sql.execute(R"(
          UPDATE pool_videos SET kavri_status='失败', kavri_stage='失败'
          WHERE video_id=? AND kavri_status IN ('处理中', '排队中'))",
                  video_id);
    }
  }
  sql.commit();
  return std::ssize(jobs);
}

void kavri_job_status(Connection& sql, int64_t job_id, std::string_view status,
                      const std::string& now) {
  sql.execute("UPDATE kavri_jobs SET status=?, updated_at=? WHERE id=?", status, now, job_id);
}

}  // namespace tesmar::store
