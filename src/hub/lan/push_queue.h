#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "hub/lan/context.h"
#include "platform/tasks.h"

namespace tesmar::hub {

// Push-on-change. Only ids wait here, and a product is read when its turn comes, so a burst of
// edits becomes one push of their result. What a restart or a failure drops, alignment makes up
// for.
class PushQueue {
 public:
  explicit PushQueue(const LanContext& lan) : lan_(lan) {}

  // From any thread, without waiting. Does nothing while the switch is off.
  void sync_push_enqueue(const std::string& product_id);
  // Pushes all that waits, in order. A product that changes meanwhile is queued again.
  void push_waiting();

  void start_sync_push(Tasks& tasks);

 private:
  // False when the task is asked to stop.
  bool await_change();

  const LanContext& lan_;
  std::mutex mutex_;  // guards waiting_
  std::condition_variable_any changed_;
  std::vector<std::string> waiting_;
};

}  // namespace tesmar::hub
