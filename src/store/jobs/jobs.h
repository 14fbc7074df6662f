// A download job is one hand-off of a product's videos to the download app. It is "queued" until
// it is sent, "issued" while the app has it, and ends "completed" or "failed". An id without a row
// is no error anywhere, and no job is ever deleted.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "store/database.h"

namespace tesmar::store {

struct DownloadJob {
  int64_t id = 0;
  std::string product_id;
  std::vector<std::string> video_ids;
  // The batch name at first, then the output folder. The app labels the job's tasks with it.
  std::string batch_dir;
};

// Both take the videos whatever their status: leaving out finished ones is up to the caller.
DownloadJob kavri_job_create(Database& db, const std::string& product_id,
                             const std::vector<std::string>& video_ids);
DownloadJob kavri_job_create_queued(Database& db, const std::string& product_id,
                                    const std::vector<std::string>& video_ids);

// The issued jobs.
std::vector<DownloadJob> kavri_pending_jobs(Database& db);
// The oldest first.
std::vector<DownloadJob> kavri_jobs_queued(Database& db, int64_t limit);
// The videos of the queued and issued jobs that came after this one.
std::set<std::string> videos_of_later_jobs(Database& db, int64_t job_id);

void kavri_batch_dir_set(Database& db, int64_t job_id, const std::string& path);

// The app has accepted a queued job. Of its videos, those that are still queued start.
void kavri_job_dispatch(Database& db, int64_t job_id);
// The app was busy. The job keeps its place in the queue, and a finished video stays finished.
void kavri_job_requeue(Database& db, int64_t job_id, const std::vector<std::string>& video_ids);

// Fails the product's open jobs with their unfinished videos. Returns the number of jobs.
int64_t kavri_jobs_cancel(Database& db, const std::string& product_id);

// The step by which every job changes its status.
void kavri_job_status(Connection& sql, int64_t job_id, std::string_view status,
                      const std::string& now);

}  // namespace tesmar::store
