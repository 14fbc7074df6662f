/*
 * Runs the registered benchmarks and prints one table row for each figure. BENCHMARK fills the
 * table of names before main() starts; main() picks by name and calls each function, which reports
 * through report_cost(), report_speed() or report_memory(). All of these end in print_row(), which
 * counts the missed limits in `misses`. The exit status is 0 when every limit was met, 1 when one
 * was missed, and 2 for wrong usage or an exception.
 */
#include "bench.h"

#include <algorithm>
#include <map>

#include "base/error.h"
#include "base/text.h"
#include "platform/http_client.h"
#include "platform/system.h"
#include "support/checkout.h"

namespace tesmar::bench {
namespace {

int misses = 0;

// A static inside a function is built on first use, so registrations from other source files find
// it ready whatever order their initialisers run in.
std::map<std::string, void (*)()>& benchmarks() {
  static std::map<std::string, void (*)()> all;
  return all;
}

void print_row(std::string_view figure, std::string_view measured, std::string_view baseline,
               double result, std::string_view unit, Limit limit) {
  const bool met = limit.is_ceiling ? result <= limit.value : result >= limit.value;
  if (!met) ++misses;
  print_line(fmt::format("| {} | {} | {} | {:.2f}{} | {} {}{} | {} |", figure, measured, baseline,
                         result, unit, limit.is_ceiling ? "≤" : "≥", limit.value, unit,
                         met ? "met" : "MISSED"));
}

double milliseconds(const Work& work) {
  const Stopwatch watch;
  work();
  return watch.elapsed().count() * 1000;
}

// With an even count this takes the upper of the two middle values: 1, 2, 3, 4 gives 3. An empty
// list has no element to return, so `rounds` must be at least 1.
double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

void compare(std::string_view figure, const Work& work, std::string_view baseline_name,
             const Work& baseline, Limit limit, int rounds, bool as_speed) {
  std::vector<double> work_times;
  std::vector<double> baseline_times;
  // Taking turns spreads a slow spell of the machine over both sides. With medians of 30 ms for
  // the work and 12 ms for the baseline, the cost is 2.50×, and as a speed the same pair is 0.40×.
  for (int round = 0; round < rounds; ++round) {
    work_times.push_back(milliseconds(work));
    baseline_times.push_back(milliseconds(baseline));
  }
  const double ours = median(work_times);
  const double theirs = median(baseline_times);
  print_row(figure, fmt::format("{:.1f} ms", ours),
            fmt::format("{}: {:.1f} ms", baseline_name, theirs),
            as_speed ? theirs / ours : ours / theirs, "×", limit);
}

double status_mib(int pid, std::string_view field) {
  const std::string status = read_file(fmt::format("/proc/{}/status", pid));
  // The kernel writes these fields in kB, as in "VmRSS:   2048 kB", which gives 2 MiB; stod skips
  // the blanks and stops at the unit.
  return std::stod(std::string(after(status, field))) / 1024;
}

}  // namespace

void report_cost(std::string_view figure, const Work& work, std::string_view baseline_name,
                 const Work& baseline, Limit limit, int rounds) {
  compare(figure, work, baseline_name, baseline, limit, rounds, false);
}

void report_speed(std::string_view figure, const Work& work, std::string_view baseline_name,
                  const Work& baseline, Limit limit, int rounds) {
  compare(figure, work, baseline_name, baseline, limit, rounds, true);
}

void report_memory(std::string_view figure, double mib, Limit limit) {
  print_row(figure, "", "", mib, " MiB", limit);
}

double resident_mib(int pid) {
  return status_mib(pid, "VmRSS:");
}

double added_mib(int pid, const Work& work) {
  File::create(fmt::format("/proc/{}/clear_refs", pid)).write("5");  // resets the peak
  const double before_work = resident_mib(pid);
  work();
  return status_mib(pid, "VmHWM:") - before_work;
}

void require(bool condition, std::string_view what) {
  if (!condition) throw Error("BenchmarkError", std::string(what));
}

void wait_until_served(const std::string& url) {
  const auto answers = [&] {
    return test::failure_of([&] { http_request({.url = url}); }).empty();
  };
  require(test::eventually(answers), "nothing answers at " + url);
}

Installation::Installation() {
  fs::copy(test::checkout_file("build/suite"), root.path(), fs::copy_options::recursive);
}

std::unique_ptr<Child> Installation::launch(const fs::path& script, const std::string& url) const {
  // Held by a unique_ptr before the wait, so that the Child is destroyed if nothing answers and
  // require() throws.
  auto child = std::make_unique<Child>(Command{"/usr/bin/python3", {root / script}});
  wait_until_served(url);
  return child;
}

bool add_benchmark(const char* name, void (*run)()) {
  // A second benchmark of the same name is not added: emplace keeps the first and returns false.
  return benchmarks().emplace(name, run).second;
}

}  // namespace tesmar::bench

namespace {

// By whole words of the name: "ad" is no part of "download".
bool is_named_by(std::string_view name, std::string_view word) {
  return tesmar::contains(fmt::format("_{}_", name), fmt::format("_{}_", word));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tesmar;
  std::vector<std::string> names;
  std::vector<void (*)()> chosen;
  for (const auto& [name, run] : bench::benchmarks()) {
    names.push_back(name);
    // The map is sorted, so benchmarks run in order of name. The word "download" picks
    // download_app, and so does "download_app".
    if (argc < 2 || is_named_by(name, argv[1])) chosen.push_back(run);
  }
  // An empty table would read as a run in which everything was met.
  if (argc > 2 || chosen.empty()) {
    fmt::print(stderr,
               "usage: bench/run [WORD], WORD one or more whole words of these names:\n  {}\n",
               join(names, " "));
    return 2;
  }
  print_line("| figure | measured | baseline | result | limit | |\n|---|---|---|---|---|---|");
  try {
    for (const auto run : chosen) run();
  } catch (const std::exception& error) {
    print_line(describe(error));
    return 2;
  }
  return bench::misses == 0 ? 0 : 1;
}
