#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hub/downloads/batch_view.h"
#include "hub/downloads/batches.h"
#include "hub/downloads/outputs.h"
#include "hub/pool_events.h"
#include "store/jobs/progress.h"

namespace tesmar::hub {

// Mirrors the app's progress onto the issued jobs. It also ends those that the app has lost, or
// for which it stays unreachable, so that no video is left in progress for good. A job never
// fails a video that the user has since sent again. Of a job that the user stopped, it records
// what the app still finishes. For one thread.
class Poller {
 public:
  Poller(store::Database& db, Batches& batches, const AppClient& app, const Outputs& outputs,
         PoolEvents& events, const Log& log)
      : db_(db), batches_(batches), app_(app), outputs_(outputs), events_(events), log_(log) {}

  // One pass.
  void poll();

 private:
  using Ids = std::vector<std::string>;

  struct Mirrored {
    store::JobNews news;
    Ids remaining;  // neither finished nor failed
  };

  void poll_job(const store::DownloadJob& job);
  // Records what the app finishes of a job that the user has stopped, until it is done with it.
  void follow_stopped(const store::DownloadJob& job);
  // Ends the job: its videos with a file on disk are finished, the others failed.
  void fail_when_unreachable(const store::DownloadJob& job);
  // Null after a failed request. When the app has been unreachable too many times in a row for
  // the job, `give_up` runs.
  std::optional<Json> state_for(const store::DownloadJob& job,
                                const std::function<void()>& give_up);
  // Returns the remaining videos.
  Ids kavri_sync(const store::DownloadJob& job, const BatchView& view);
  // What one snapshot says of the job's videos that have not finished.
  Mirrored mirror(const store::DownloadJob& job, const BatchView& view) const;
  // "" unless the app names an existing file.
  static fs::path named_output(const Json& task);
  // Fills in the files of those that have none, where the search finds them.
  void find_unnamed_outputs(const store::DownloadJob& job,
                            std::vector<store::FinishedVideo>& videos) const;
  void kavri_interrupt_fail(const store::DownloadJob& job, Ids remaining, std::string_view reason);
  // Stores the news, and tells the group of finished videos.
  void record(const store::DownloadJob& job, const store::JobNews& news);

  store::Database& db_;
  Batches& batches_;
  const AppClient& app_;
  const Outputs& outputs_;
  PoolEvents& events_;
  const Log& log_;
  std::map<int64_t, int> kavri_miss_streak_;  // failed requests in a row, by job
};

}  // namespace tesmar::hub
