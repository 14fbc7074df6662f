/*
 * Runs tasks on background threads and checks that they repeat after a failure, pause as scheduled
 * and stop promptly.
 */
#include "platform/tasks.h"

#include "support/basics.h"

namespace tesmar {
namespace {

TEST(Tasks, AFailedPassIsReportedAndTheNextOneRuns) {
  std::atomic<int> reported = 0;
  // At this scale the first 90 seconds shrink to 9 ms and each 30 to 3 ms.
  Tasks tasks(0.0001);
  tasks.repeat(
      {.first = Seconds(90), .every = Seconds(30)}, [] { throw std::runtime_error("pass"); },
      [&](const std::exception&) { ++reported; });
  EXPECT_TRUE(test::eventually([&] { return reported >= 3; }));
}

TEST(Tasks, APauseIsWholeSecondsUpToTheJitter) {
  const Schedule schedule{.every = Seconds(300), .jitter = Seconds(59)};
  // The draw is taken modulo 60, the jitter plus one: 59 adds 59, 60 adds nothing, and UINT64_MAX
  // leaves 15.
  const std::pair<uint64_t, double> cases[] = {
      {0, 300}, {1, 301}, {59, 359}, {60, 300}, {UINT64_MAX, 315}};
  for (const auto& [draw, pause] : cases) EXPECT_EQ(schedule.pause(draw).count(), pause) << draw;
  EXPECT_EQ(Schedule{.every = Seconds(30)}.pause(7).count(), 30);
}

TEST(Tasks, StoppingEndsWaitsAndStartsNothingMore) {
  std::atomic<int> ran = 0;
  Tasks tasks;
  tasks.after(Seconds(3600), [&] { ++ran; });
  // Stopping must cut the hour short, and the task asked for afterwards must not start.
  tasks.once([&] {
    this_task::sleep(Seconds(3600));
    tasks.once([&] { ++ran; });
  });
  tasks.stop();
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace tesmar
