#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

#include "base/time.h"

namespace tesmar {

// The calling thread as a task. HTTP calls, waits for children and the pause below all end early
// once it is asked to stop, so a shutdown never waits out a time-out. A thread that no Tasks
// object started is never asked.
namespace this_task {

std::stop_token stop_token();
bool stop_requested();
// False when the pause was cut short by a stop.
bool sleep(Seconds pause);

}  // namespace this_task

struct Schedule {
  Seconds first{0};   // before the first pass
  Seconds every{0};   // between the end of a pass and the next
  Seconds jitter{0};  // up to this many whole seconds more, at random

  // The pause between passes for a random `draw`: `every` and a whole number of seconds.
  Seconds pause(uint64_t draw) const;
};

// Owns background threads. No exception leaves one: it goes to the task's handler, if it has one.
// Declare it after whatever the tasks use, so that they end first.
class Tasks {
 public:
  using Work = std::function<void()>;
  using OnError = std::function<void(const std::exception&)>;

  // Every pause is multiplied by `pace`, so that a test need not wait out real intervals.
  explicit Tasks(double pace = 1) : pace_(pace) {}
  ~Tasks() { stop(); }

  // After stop(), these start nothing.
  void once(Work work, OnError on_error = {});
  void after(Seconds delay, Work work, OnError on_error = {});
  void repeat(Schedule schedule, Work pass, OnError on_error = {});

  // this_task::sleep at this pace.
  bool sleep(Seconds pause) const { return this_task::sleep(pause * pace_); }

  // Waits until every task has ended by itself.
  void join();
  // Asks every task to stop, without waiting; unlike the others, a task may call it.
  void request_stop() { stop_.request_stop(); }
  void stop();

 private:
  struct Thread {
    std::atomic<bool> ended = false;
    std::jthread thread;
  };

  const double pace_;
  std::stop_source stop_;
  std::mutex mutex_;  // guards threads_
  std::list<Thread> threads_;
};

// Tasks that do part of the calling task's work, and so are asked to stop when it is.
class Subtasks : public Tasks {
  std::stop_callback<std::function<void()>> relay_{this_task::stop_token(),
                                                   [this] { request_stop(); }};
};

}  // namespace tesmar
