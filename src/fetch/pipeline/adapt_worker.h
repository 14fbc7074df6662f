#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "fetch/pipeline/downloaded.h"
#include "platform/tasks.h"

namespace tesmar::fetch {

// Finishes downloads one at a time, in order, on a thread of its own, so that ffmpeg overlaps the
// next download. Destruction waits for all of them, unless the task that made it is stopped.
class AdaptWorker {
 public:
  explicit AdaptWorker(std::function<void(Downloaded)> finish);
  ~AdaptWorker();

  void submit(Downloaded work);

 private:
  // Nothing once there will be no more.
  std::optional<Downloaded> take();

  std::mutex mutex_;  // guards queue_ and closed_
  std::condition_variable changed_;
  std::deque<Downloaded> queue_;
  bool closed_ = false;
  Subtasks thread_;
};

}  // namespace tesmar::fetch
