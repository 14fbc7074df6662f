#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hub/downloads/app_client.h"
#include "hub/downloads/outputs.h"
#include "hub/log.h"
#include "store/jobs/jobs.h"
#include "store/pool_folders.h"

namespace tesmar::hub {

// Hands pool videos to the download app, which takes one batch at a time; the others wait in the
// store's queue. Safe from any thread.
class Batches {
 public:
  Batches(store::Database& db, const store::PoolFolders& folders, const AppClient& app,
          const Outputs& outputs, const Log& log)
      : db_(db), folders_(folders), app_(app), outputs_(outputs), log_(log) {}

  // Both take the user's request and return the reply to it.
  JsonObject start_kavri(const JsonObject& payload);
  JsonObject kavri_stop(const JsonObject& payload);

  // One pass of the scheduler: sends the oldest queued job, unless the app is busy.
  void dispatch_next();

  // The issued jobs, less those whose start still awaits its outcome: the app may not have heard
  // of these yet, and they would look lost.
  std::vector<store::DownloadJob> jobs_to_poll();
  // The jobs that were issued when the user stopped them. The app finishes the item it is on, and
  // may have finished one that the poller has not seen yet.
  std::vector<store::DownloadJob> stopped_jobs();
  // Once the app is done with the job's batch.
  void forget_stopped(int64_t job_id);

 private:
  class Starting;

  std::optional<JsonObject> kavri_preflight() const;
  bool kavri_busy() const;
  std::optional<fs::path> kavri_batch_out_dir(const std::string& product_id,
                                              const std::string& batch) const;
  // Makes the job's output folder and records it, with its root.
  std::optional<fs::path> prepare_folder(const store::DownloadJob& job) const;
  JsonObject enqueue(const std::string& product_id, const std::vector<std::string>& video_ids);
  JsonObject issue(const store::DownloadJob& job, size_t skipped);
  void dispatch_kavri_queued(const store::DownloadJob& job);

  store::Database& db_;
  const store::PoolFolders& folders_;
  const AppClient& app_;
  const Outputs& outputs_;
  const Log& log_;
  std::set<int64_t> starting_;               // job ids, guarded by the store's lock
  std::vector<store::DownloadJob> stopped_;  // guarded by the store's lock
  // Held while the hub hands a batch to the app, or stops one, until the store records it: a stop
  // must not reach a batch that was sent after the app was asked which batch it runs.
  std::mutex orders_;
};

}  // namespace tesmar::hub
