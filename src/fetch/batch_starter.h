#pragma once

#include "fetch/app_log.h"
#include "fetch/batch.h"
#include "fetch/saved_state.h"
#include "fetch/script_feed.h"
#include "fetch/task_board.h"
#include "platform/tasks.h"

namespace tesmar::fetch {

// Accepts or refuses a batch, hands it to the runner, and closes it however the runner ends.
struct BatchStarter {
  // The reply to a request of `links`, `batch` and `out_dir`. A refusal changes no task. Without a
  // `batch`, as from the page, the batch is named after the time.
  JsonObject start(const JsonObject& request) const;

  const SuiteConfig& config;
  const ScriptFeed& feed;
  AppLog& log;
  SavedState& state;
  TaskBoard& board;
  Tasks& tasks;
  BatchRunner run_batch;
  Clock clock;

 private:
  JsonObject start_claimed(const JsonObject& request) const;
  std::optional<fs::path> usable_folder(const std::string& wanted) const;
  void run_and_close(const Batch& batch) const;
};

// {"ok": false, "message": message}.
JsonObject refusal(std::string message);

}  // namespace tesmar::fetch
