#include "base/time.h"

#include <array>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "base/error.h"
#include "base/number.h"

namespace tesmar {
namespace {

namespace chrono = std::chrono;

chrono::year_month_day calendar_day(const std::tm& fields) {
  return chrono::year(fields.tm_year + 1900) / (fields.tm_mon + 1) / fields.tm_mday;
}

std::optional<std::tm> read_fields(std::string_view text, const char* format) {
  const std::string terminated(text);
  std::tm fields{.tm_mday = 1, .tm_isdst = -1};
  const char* end = strptime(terminated.c_str(), format, &fields);
  if (end != terminated.data() + terminated.size() || !calendar_day(fields).ok()) {
    return std::nullopt;
  }
  return fields;
}

}  // namespace

std::optional<std::string> try_format_time(double moment, const char* format) {
  const std::optional<time_t> whole = truncate_to_int(std::floor(moment));
  std::tm fields{};
  if (!whole || !localtime_r(&*whole, &fields)) return std::nullopt;
  if (fields.tm_year < 1 - 1900 || fields.tm_year > 9999 - 1900) return std::nullopt;
  std::array<char, 128> text;
  return std::string(text.data(), std::strftime(text.data(), text.size(), format, &fields));
}

std::string format_time(double moment, const char* format) {
  if (auto text = try_format_time(moment, format)) return std::move(*text);
  throw Error("OverflowError", "timestamp out of range: " + double_text(moment));
}

std::optional<double> parse_time(std::string_view text, const char* format) {
  std::optional<std::tm> fields = read_fields(text, format);
  if (!fields) return std::nullopt;
  return static_cast<double>(std::mktime(&*fields));
}

std::optional<int64_t> day_number(std::string_view date) {
  const std::optional<std::tm> fields = read_fields(date, DATE_FORMAT);
  if (!fields) return std::nullopt;
  return chrono::sys_days(calendar_day(*fields)).time_since_epoch().count();
}

std::string date_of_day(int64_t day) {
  const chrono::year_month_day date{chrono::sys_days(chrono::days(day))};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

Clock::Clock()
    : source_([] { return Seconds(chrono::system_clock::now().time_since_epoch()).count(); }) {}

}  // namespace tesmar
