#include "platform/signals.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>

#include "base/error.h"

namespace tesmar {

void ignore_broken_pipes() {
  [[maybe_unused]] static const auto once = std::signal(SIGPIPE, SIG_IGN);
}

StopSignal::StopSignal() : raised_(eventfd(0, EFD_CLOEXEC)) {
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  signals_ = Descriptor(signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!signals_ || !raised_) throw_os_error("signalfd");
  pthread_sigmask(SIG_BLOCK, &mask, &earlier_mask_);
}

StopSignal::~StopSignal() {
  // Signals that came meanwhile have been answered by the stop.
  signalfd_siginfo answered{};
  while (read(signals_.get(), &answered, sizeof answered) > 0) continue;
  pthread_sigmask(SIG_SETMASK, &earlier_mask_, nullptr);
}

void StopSignal::wait() {
  std::array<pollfd, 2> sources{{{signals_.get(), POLLIN}, {raised_.get(), POLLIN}}};
  if (TEMP_FAILURE_RETRY(poll(sources.data(), sources.size(), -1)) < 0) throw_os_error("poll");
}

void StopSignal::raise() {
  eventfd_write(raised_.get(), 1);
}

}  // namespace tesmar
