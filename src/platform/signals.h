#pragma once

#include <csignal>

#include "base/files.h"

namespace tesmar {

// Makes a write to a closed pipe or socket an error rather than the end of the process.
void ignore_broken_pipes();

// While it lives, SIGINT and SIGTERM end wait() instead of the process. Make it before any other
// thread of ours: threads inherit the signal mask. Threads that were there before, such as those of
// a Python launcher, may still be handed the signal, and a handler passes it on. One at a time.
class StopSignal {
 public:
  StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;
  ~StopSignal();

  void wait();
  // Ends wait() as a signal would, from any thread.
  void raise();

 private:
  sigset_t earlier_mask_{};
  struct sigaction earlier_interrupt_ {};
  struct sigaction earlier_terminate_ {};
  Descriptor signals_;
  Descriptor raised_;
};

}  // namespace tesmar
