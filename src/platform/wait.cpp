#include "platform/wait.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "platform/tasks.h"

namespace tesmar {

bool should_give_up(const Cancelled& cancelled) {
  return this_task::stop_requested() || (cancelled && cancelled());
}

Wait wait_for(std::span<pollfd> descriptors, Seconds timeout, const Cancelled& cancelled) {
  for (const Stopwatch watch; !should_give_up(cancelled);) {
    const double left_ms = std::ceil((timeout - watch.elapsed()).count() * 1000);
    const int ready = poll(descriptors.data(), descriptors.size(),
                           static_cast<int>(std::clamp<double>(left_ms, 0, CANCEL_CHECK_MS)));
    if (ready > 0) return Wait::ready;
    if (ready < 0 && errno != EINTR) throw_os_error("poll");
    if (watch.elapsed() >= timeout) return Wait::timed_out;
  }
  return Wait::cancelled;
}

Wait wait_for(int descriptor, short events, Seconds timeout, const Cancelled& cancelled) {
  pollfd one{.fd = descriptor, .events = events};
  return wait_for({&one, 1}, timeout, cancelled);
}

}  // namespace tesmar
