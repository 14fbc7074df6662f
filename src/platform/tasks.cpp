#include "platform/tasks.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <random>
#include <utility>

namespace tesmar {
namespace {

thread_local std::stop_token current_stop_token;

void run_guarded(const Tasks::Work& work, const Tasks::OnError& on_error) {
  try {
    work();
  } catch (const std::exception& error) {
    // Work cut short by a shutdown has not failed.
    if (on_error && !this_task::stop_requested()) run_guarded([&] { on_error(error); }, {});
  }
}

}  // namespace

std::stop_token this_task::stop_token() {
  return current_stop_token;
}

bool this_task::stop_requested() {
  return current_stop_token.stop_requested();
}

bool this_task::sleep(Seconds pause) {
  std::mutex mutex;
  std::unique_lock lock(mutex);
  std::condition_variable_any().wait_for(lock, current_stop_token, pause, [] { return false; });
  return !stop_requested();
}

void Tasks::once(Work work, OnError on_error) {
  const std::lock_guard lock(mutex_);
  if (stop_.stop_requested()) return;
  threads_.remove_if([](const Thread& entry) { return entry.ended.load(); });

  std::list<Thread> fresh(1);  // listed only once its thread has started
  fresh.front().thread =
      std::jthread([&ended = fresh.front().ended, token = stop_.get_token(), work = std::move(work),
                    on_error = std::move(on_error)]() mutable {
        current_stop_token = token;
        run_guarded(std::exchange(work, {}), on_error);
        ended = true;
      });
  threads_.splice(threads_.end(), fresh);
}

void Tasks::after(Seconds delay, Work work, OnError on_error) {
  once(
      [this, delay, work = std::move(work)] {
        if (sleep(delay)) work();
      },
      std::move(on_error));
}

Seconds Schedule::pause(uint64_t draw) const {
  const auto choices = static_cast<uint64_t>(std::max(0.0, std::floor(jitter.count()))) + 1;
  return every + Seconds(static_cast<double>(draw % choices));
}

void Tasks::repeat(Schedule schedule, Work pass, OnError on_error) {
  once([this, schedule, pass = std::move(pass), on_error = std::move(on_error)] {
    std::mt19937_64 random(std::random_device{}());
    for (Seconds pause = schedule.first; sleep(pause); pause = schedule.pause(random())) {
      run_guarded(pass, on_error);
    }
  });
}

void Tasks::join() {
  // Outside the lock, and again until none is left, because a task may start another.
  for (std::list<Thread> ending;; ending.clear()) {
    const std::lock_guard lock(mutex_);
    if (threads_.empty()) return;
    ending.swap(threads_);
  }
}

void Tasks::stop() {
  request_stop();
  join();
}

}  // namespace tesmar
