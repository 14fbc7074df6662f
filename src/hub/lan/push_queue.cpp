#include "hub/lan/push_queue.h"

#include <algorithm>

#include "base/text.h"
#include "hub/lan/auto_push.h"
#include "hub/lan/settings.h"

namespace tesmar::hub {
namespace {

constexpr Seconds FIRST_PUSH{10};
constexpr Seconds SYNC_PUSH_DEBOUNCE{2};
constexpr Seconds PAUSE_AFTER_FAILURE{3};

}  // namespace

void PushQueue::sync_push_enqueue(const std::string& product_id) {
  const std::string id = trim(product_id);
  if (id.empty() || !lan_.config.group_flag(PUSH_SYNC)) return;
  const std::lock_guard lock(mutex_);
  if (std::ranges::find(waiting_, id) == waiting_.end()) waiting_.push_back(id);
  changed_.notify_one();
}

void PushQueue::push_waiting() {
  std::unique_lock lock(mutex_);
  const std::vector<std::string> batch = std::exchange(waiting_, {});
  lock.unlock();
  for (const std::string& id : batch) {
    if (this_task::stop_requested()) return;
    sync_push_one(lan_, id);
  }
}

bool PushQueue::await_change() {
  std::unique_lock lock(mutex_);
  return changed_.wait(lock, this_task::stop_token(), [this] { return !waiting_.empty(); });
}

void PushQueue::start_sync_push(Tasks& tasks) {
  const auto pass = [this, &tasks] {
    if (await_change() && tasks.sleep(SYNC_PUSH_DEBOUNCE)) push_waiting();
  };
  const auto on_error = [this, &tasks](const std::exception& error) {
    lan_.log.failure("修改推送异常: ", error);
    tasks.sleep(PAUSE_AFTER_FAILURE);
  };
  tasks.repeat({.first = FIRST_PUSH}, pass, on_error);
  lan_.log("修改推送线程已启动（推送式同步：修改即排队推送，2s 缓冲合并连串编辑）");
}

}  // namespace tesmar::hub
