/*
 * Converts between moments, local time texts and day numbers. Parsing goes through read_fields,
 * where match walks text and format together, trying alternatives recursively and filling a tm;
 * the result is then checked as a calendar day. parse_time passes those fields to mktime as local
 * time, while day_number counts plain calendar days without a time zone. Formatting goes the other
 * way, through localtime_r and strftime.
 */
#include "base/time.h"

#include <array>
#include <cmath>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "base/error.h"
#include "base/number.h"
#include "base/text.h"

namespace tesmar {
namespace {

namespace chrono = std::chrono;

// A tm counts years from 1900 and months from 0. The date may be an impossible one; callers that
// need a real day ask ok().
chrono::year_month_day calendar_day(const std::tm& fields) {
  return chrono::year(fields.tm_year + 1900) / (fields.tm_mon + 1) / fields.tm_mday;
}

// Each directive reads as Python's strptime reads it: the first of these patterns that lets the
// rest of the format match, one pair of characters for each character of text. A pair is a range
// of ASCII characters, or "**" for a decimal digit of any script.
struct Directive {
  char letter;
  std::vector<std::string_view> patterns;
  int std::tm::*field;
  int offset;  // what the field holds less what the text says
};

// The order decides: for %m, "1102" reads 10 to 12, "0019" reads 01 to 09, and "19" one digit.
// "13" therefore reads as month 1 and leaves the "3" to the rest of the format. The last pattern
// of %d takes a blank and a digit.
const Directive DIRECTIVES[] = {
    {'Y', {"********"}, &std::tm::tm_year, -1900},
    {'m', {"1102", "0019", "19"}, &std::tm::tm_mon, -1},
    {'d', {"3301", "12**", "0019", "19", "  19"}, &std::tm::tm_mday, 0},
    {'H', {"2203", "01**", "**"}, &std::tm::tm_hour, 0},
    {'M', {"05**", "**"}, &std::tm::tm_min, 0},
    {'S', {"6601", "05**", "**"}, &std::tm::tm_sec, 0},
};

const Directive& directive(char letter) {
  for (const Directive& known : DIRECTIVES) {
    if (known.letter == letter) return known;
  }
  throw Error("ValueError", fmt::format("no time directive %{}", letter));
}

// The number that `pattern` reads at `at`, stepping over it.
std::optional<int> read_number(std::string_view text, size_t& at, std::string_view pattern) {
  int number = 0;
  size_t next = at;
  for (size_t pair = 0; pair < pattern.size(); pair += 2) {
    if (next == text.size()) return std::nullopt;
    const char32_t point = next_code_point(text, next);
    const char32_t low = pattern[pair], high = pattern[pair + 1];
    const int digit = low == '*' ? digit_value(point) : static_cast<int>(point) - '0';
    const bool fits = low == '*' ? digit >= 0 : point >= low && point <= high;
    if (!fits) return std::nullopt;
    // The blank in " 5" fits its pair but adds no digit, so the number is 5.
    if (point != ' ') number = number * 10 + digit;
  }
  // Moved only on success, so a failed pattern leaves the caller's position alone.
  at = next;
  return number;
}

size_t space_after(std::string_view text, size_t at) {
  // `next` runs ahead by one code point and `at` follows only past a blank, so the result is where
  // the first other character begins.
  for (size_t next = at; next < text.size(); at = next) {
    if (!is_space(next_code_point(text, next))) break;
  }
  return at;
}

// Like a regular expression, the first way through the format wins, even when it leaves text over.
std::optional<size_t> match(std::string_view text, size_t at, std::string_view format,
                            std::tm& fields) {
  if (format.empty()) return at;
  if (format[0] == '%' && format.size() > 1) {
    const Directive& read = directive(format[1]);
    for (const std::string_view pattern : read.patterns) {
      size_t next = at;
      const std::optional<int> number = read_number(text, next, pattern);
      if (!number) continue;
      // A try that fails further on leaves its number here. The next try overwrites it, or
      // read_fields discards all fields.
      fields.*read.field = *number + read.offset;
      // Goes back when the rest fails: for "%m%d" on "11", month 11 leaves nothing for the day, so
      // the month becomes 1 and the day 1.
      if (auto end = match(text, next, format.substr(2), fields)) return end;
    }
    return std::nullopt;
  }
  size_t format_at = 0;
  if (is_space(next_code_point(format, format_at))) {
    // A run of blanks in the format counts as one, and needs at least one blank in the text.
    format_at = space_after(format, 0);
    // One or more blanks of any kind, the most first.
    std::vector<size_t> ends;
    for (size_t next = at; next < text.size();) {
      if (!is_space(next_code_point(text, next))) break;
      ends.push_back(next);
    }
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
      if (auto found = match(text, *end, format.substr(format_at), fields)) return found;
    }
    return std::nullopt;
  }
  // Anything else must match byte for byte, including a lone % at the end of the format.
  if (!text.substr(at).starts_with(format.substr(0, format_at))) return std::nullopt;
  return match(text, at + format_at, format.substr(format_at), fields);
}

bool is_real_day(const std::tm& fields) {
  const int year = fields.tm_year + 1900;
  // ok() rejects days such as 30 February; the hour, minute and second were already bounded by
  // their patterns.
  return year >= 1 && year <= 9999 && calendar_day(fields).ok();
}

std::optional<std::tm> read_fields(std::string_view text, const char* format) {
  // What the format does not name stays at 1 January 1900, 00:00:00. The -1 lets mktime work out
  // whether summer time applies.
  std::tm fields{.tm_mday = 1, .tm_isdst = -1};
  const std::optional<size_t> end = match(text, 0, format, fields);
  // Without a match `end` is empty and equals no size; with one, it must have used up the whole
  // text.
  if (end != text.size() || !is_real_day(fields)) return std::nullopt;
  return fields;
}

}  // namespace

std::optional<std::string> try_format_time(double moment, const char* format) {
  // Floor, not a cut towards zero: -0.5 lies in the second that begins at -1. A moment that is not
  // finite gives nothing.
  const std::optional<time_t> whole = truncate_to_int(std::floor(moment));
  std::tm fields{};
  if (!whole || !localtime_r(&*whole, &fields)) return std::nullopt;
  if (fields.tm_year < 1 - 1900 || fields.tm_year > 9999 - 1900) return std::nullopt;
  std::array<char, 128> text;
  // strftime returns 0 when the result does not fit the buffer, which gives an empty text.
  return std::string(text.data(), std::strftime(text.data(), text.size(), format, &fields));
}

std::string format_time(double moment, const char* format) {
  if (auto text = try_format_time(moment, format)) return std::move(*text);
  throw Error("OverflowError", "timestamp out of range: " + double_text(moment));
}

std::optional<double> parse_time(std::string_view text, const char* format) {
  std::optional<std::tm> fields = read_fields(text, format);
  if (!fields) return std::nullopt;
  // mktime also normalises: a second of 60, which %S accepts, becomes the start of the next
  // minute.
  return static_cast<double>(std::mktime(&*fields));
}

std::optional<int64_t> day_number(std::string_view date) {
  const std::optional<std::tm> fields = read_fields(date, DATE_FORMAT);
  if (!fields) return std::nullopt;
  // 1970-01-02 gives 1, and earlier dates are negative.
  return chrono::sys_days(calendar_day(*fields)).time_since_epoch().count();
}

// The reverse of day_number: 1 gives "1970-01-02". The padding to four and two digits keeps such
// texts in date order when sorted.
std::string date_of_day(int64_t day) {
  const chrono::year_month_day date{chrono::sys_days(chrono::days(day))};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

Clock::Clock()
    : source_([] { return Seconds(chrono::system_clock::now().time_since_epoch()).count(); }) {}

}  // namespace tesmar
