// Every figure is a ratio or a difference taken within one run, so that it means the same on any
// machine. A benchmark is a function that reports figures:
//
//   BENCHMARK(pool_list) {
//     report_cost("pool list", over_http, "bare SQL", bare_sql, at_most(2));
//   }
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/process.h"
#include "support/basics.h"

namespace tesmar::bench {

using Work = std::function<void()>;

struct Limit {
  double value;
  bool is_ceiling;
};
constexpr Limit at_most(double value) {
  return {value, true};
}
constexpr Limit at_least(double value) {
  return {value, false};
}

// Both run `work` and `baseline` in turns and compare their median times: the first as how many
// times longer the work takes, the second as how many times faster it is.
void report_cost(std::string_view figure, const Work& work, std::string_view baseline_name,
                 const Work& baseline, Limit limit, int rounds = 15);
void report_speed(std::string_view figure, const Work& work, std::string_view baseline_name,
                  const Work& baseline, Limit limit, int rounds = 5);
void report_memory(std::string_view figure, double mib, Limit limit);

double resident_mib(int pid);
// By how much the peak resident size of a process rises above its size before the work.
double added_mib(int pid, const Work& work);

// Ends the run when the work did not do what is being measured.
void require(bool condition, std::string_view what);

// A copy of the staged suite, for figures that need the real processes.
class Installation {
 public:
  Installation();
  // Runs a launcher and waits until `url` answers.
  std::unique_ptr<Child> launch(const fs::path& script, const std::string& url) const;

  test::TempDir root;
};

void wait_until_served(const std::string& url);

bool add_benchmark(const char* name, void (*run)());

}  // namespace tesmar::bench

#define BENCHMARK(name)                                                                   \
  void name();                                                                            \
  [[maybe_unused]] const bool name##_added = ::tesmar::bench::add_benchmark(#name, name); \
  void name()
