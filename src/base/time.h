// Moments are seconds since the epoch. Stored times are local texts, which sort as they read.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tesmar {

using Seconds = std::chrono::duration<double>;

constexpr const char* TIME_FORMAT = "%Y-%m-%d %H:%M:%S";
constexpr const char* DATE_FORMAT = "%Y-%m-%d";
constexpr double SECONDS_PER_DAY = 86400;

// Local time in a strftime format. Outside the years 1 to 9999 the first gives nothing and the
// second throws an "OverflowError".
std::optional<std::string> try_format_time(double moment, const char* format = TIME_FORMAT);
std::string format_time(double moment, const char* format = TIME_FORMAT);

// The moment of a local time text, read as Python's strptime reads it (%Y %m %d %H %M %S and
// blanks); nothing unless the whole text is one on a real day of the years 1 to 9999.
std::optional<double> parse_time(std::string_view text, const char* format = TIME_FORMAT);

// Calendar days since 1970-01-01, for counting in days whatever summer time does.
std::optional<int64_t> day_number(std::string_view date);
std::string date_of_day(int64_t day);

// The wall clock, handed to whatever needs it so that a test can set the time.
class Clock {
 public:
  Clock();
  explicit Clock(std::function<double()> source) : source_(std::move(source)) {}

  double now() const { return source_(); }
  std::string format(const char* format) const { return format_time(now(), format); }
  std::string time_text() const { return format(TIME_FORMAT); }
  std::string today() const { return format(DATE_FORMAT); }

 private:
  std::function<double()> source_;
};

// Time since construction or the last reset, whatever happens to the wall clock.
class Stopwatch {
 public:
  Seconds elapsed() const { return std::chrono::steady_clock::now() - start_; }
  void reset() { *this = {}; }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace tesmar
