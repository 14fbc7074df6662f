#include "platform/signals.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "base/error.h"

namespace tesmar {
namespace {

// A handler reaches no object: this is the living StopSignal's event, or -1.
std::atomic<int> stop_event{-1};

void pass_on_stop(int) {
  const int saved = errno;
  if (const int event = stop_event.load(); event >= 0) eventfd_write(event, 1);
  errno = saved;
}

void handle(int signal, struct sigaction& earlier) {
  struct sigaction action {};
  action.sa_handler = pass_on_stop;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, &earlier);
}

}  // namespace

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
  stop_event = raised_.get();
  handle(SIGINT, earlier_interrupt_);
  handle(SIGTERM, earlier_terminate_);
  pthread_sigmask(SIG_BLOCK, &mask, &earlier_mask_);
}

StopSignal::~StopSignal() {
  // Signals that came meanwhile have been answered by the stop.
  signalfd_siginfo answered{};
  while (read(signals_.get(), &answered, sizeof answered) > 0) continue;
  pthread_sigmask(SIG_SETMASK, &earlier_mask_, nullptr);
  sigaction(SIGINT, &earlier_interrupt_, nullptr);
  sigaction(SIGTERM, &earlier_terminate_, nullptr);
  stop_event = -1;
}

void StopSignal::wait() {
  std::array<pollfd, 2> sources{{{signals_.get(), POLLIN}, {raised_.get(), POLLIN}}};
  if (TEMP_FAILURE_RETRY(poll(sources.data(), sources.size(), -1)) < 0) throw_os_error("poll");
}

void StopSignal::raise() {
  eventfd_write(raised_.get(), 1);
}

}  // namespace tesmar
