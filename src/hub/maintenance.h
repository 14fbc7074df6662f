#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "hub/disk_state.h"
#include "hub/log.h"
#include "hub/paths.h"
#include "store/database.h"

namespace tesmar::hub {

// Expiry, archive retention and the backup. It has no timer: the start and every request call it.
class Maintenance {
 public:
  Maintenance(Paths paths, store::Database& db, DiskState& disk, const Log& log)
      : paths_(std::move(paths)), db_(db), disk_(disk), log_(log) {}

  // Works on the first call of a new local date, while other callers wait. Never throws.
  void maybe_daily_cleanup();

 private:
  void run_step(std::string_view failure_prefix, const std::function<void()>& step);
  void remove_expired_rows();
  void back_up();

  const Paths paths_;
  store::Database& db_;
  DiskState& disk_;
  const Log& log_;
  std::mutex mutex_;  // guards the date and spans the work; taken before the store's lock
  std::string last_cleanup_date_;
};

}  // namespace tesmar::hub
