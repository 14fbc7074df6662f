#include "hub/maintenance.h"

#include <algorithm>

#include "base/loose.h"
#include "hub/capture/retention.h"
#include "siblings/backup.h"
#include "store/expiry.h"

namespace tesmar::hub {
namespace {

constexpr int ARCHIVE_DAYS = 7;

}  // namespace

void Maintenance::maybe_daily_cleanup() {
  const std::lock_guard lock(mutex_);
  const std::string today = db_.clock().today();
  // The day counts as done however the steps end, or a full disk would slow every request.
  if (std::exchange(last_cleanup_date_, today) == today) return;

  run_step("跨天清理失败：", [this] { remove_expired_rows(); });
  run_step("存档滚动清理失败：",
           [this] { archive_cleanup(paths_, db_.clock(), log_, ARCHIVE_DAYS); });
  run_step("每日备份失败：", [this] { back_up(); });
}

void Maintenance::run_step(std::string_view failure_prefix, const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& error) {
    disk_.note_disk_error(error);
    log_.failure(failure_prefix, error);
  }
}

void Maintenance::remove_expired_rows() {
  const JsonObject removed = store::cleanup_expired(db_);
  if (std::ranges::any_of(removed, truthy, &JsonObject::Member::value)) {
    log_("跨天清理：{}", to_text(removed));
  }
}

void Maintenance::back_up() {
  const auto lock = db_.lock();
  if (const auto copy = siblings::daily_backup(db_.db_path(), db_.clock())) {
    log_("每日备份完成：{}", copy->filename().string());
  }
}

}  // namespace tesmar::hub
