#include "fetch/pipeline/adapt_worker.h"

namespace tesmar::fetch {

AdaptWorker::AdaptWorker(std::function<void(Downloaded)> finish) {
  thread_.once([this, finish = std::move(finish)] {
    while (std::optional<Downloaded> work = take()) finish(std::move(*work));
  });
}

AdaptWorker::~AdaptWorker() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_one();
  thread_.join();
}

void AdaptWorker::submit(Downloaded work) {
  const std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
  changed_.notify_one();
}

std::optional<Downloaded> AdaptWorker::take() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return closed_ || !queue_.empty(); });
  if (queue_.empty() || this_task::stop_requested()) return std::nullopt;
  Downloaded work = std::move(queue_.front());
  queue_.pop_front();
  return work;
}

}  // namespace tesmar::fetch
