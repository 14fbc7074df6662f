// The download app's progress, mirrored onto the pool videos. News may come late or twice, so a
// finished video is never downgraded, and only a video under way takes a stage.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/jobs/jobs.h"

namespace tesmar::store {

// How a download ends, in the pool and in the app's task list alike.
constexpr std::string_view VIDEO_DONE = "完成";
constexpr std::string_view VIDEO_FAILED = "失败";

// A title is taken only by a video that has none.
struct FinishedVideo {
  std::string video_id;
  std::string file_path;  // when empty, the stored one stays
  std::string verdict;
  std::string title;
};

struct FailedVideo {
  std::string video_id;
  std::string title;
};

struct VideoProgress {
  std::string video_id;
  std::string stage;
  int64_t percent = 0;
};

struct JobNews {
  std::vector<FinishedVideo> finished;
  std::vector<FailedVideo> failed;
  std::vector<VideoProgress> progress;
  std::optional<std::string> status;  // when the job has ended
};

// Records all of it or nothing. Without news it does not touch the store.
void kavri_job_record(Database& db, int64_t job_id, const JobNews& news);

// Fails a job that the app did not take, with its videos.
void kavri_job_fail(Database& db, const DownloadJob& job);

}  // namespace tesmar::store
