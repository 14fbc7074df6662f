#include "base/number.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "base/text.h"

namespace tesmar {
namespace {

// The text in the form that from_chars reads. What cannot be part of a number stays or becomes
// "?", so that from_chars stops there.
std::string plain_number(std::string_view loose) {
  const std::string text = trim(loose);
  std::string plain;
  bool after_digit = false;
  for (size_t at = 0; at < text.size();) {
    const char32_t point = next_code_point(text, at);
    const int digit = digit_value(point);
    size_t peek = at;
    if (digit >= 0) {
      plain += static_cast<char>('0' + digit);
    } else if (point != '_' || !after_digit || at == text.size() ||
               digit_value(next_code_point(text, peek)) < 0) {
      plain += point < 0x80 && point != '(' ? static_cast<char>(point) : '?';
    }
    after_digit = digit >= 0;
  }
  if (plain.starts_with('+') && !plain.starts_with("+-")) plain.erase(0, 1);
  return plain;
}

// A whole number too large for 64 bits gives the nearest of them, and sets `saturated`.
std::optional<int64_t> read_int(std::string_view text, bool& saturated) {
  const std::string plain = plain_number(text);
  const char* end = plain.data() + plain.size();
  int64_t value = 0;
  const auto read = std::from_chars(plain.data(), end, value);
  if (read.ptr != end) return std::nullopt;
  if (read.ec == std::errc::result_out_of_range) {
    saturated = true;
    return plain.starts_with('-') ? std::numeric_limits<int64_t>::min()
                                  : std::numeric_limits<int64_t>::max();
  }
  if (read.ec != std::errc()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int64_t> parse_int(std::string_view text) {
  bool saturated = false;
  const std::optional<int64_t> value = read_int(text, saturated);
  return saturated ? std::nullopt : value;
}

std::optional<int64_t> parse_int_saturated(std::string_view text) {
  bool saturated = false;
  return read_int(text, saturated);
}

std::optional<double> parse_double(std::string_view text) {
  const bool is_plain = std::ranges::all_of(text, [](char c) { return c >= '-' && c <= '9'; });
  const std::string plain = is_plain ? std::string(text) : plain_number(text);
  const char* end = plain.data() + plain.size();
  double value = 0;
  const auto read = std::from_chars(plain.data(), end, value);
  if (read.ec == std::errc::invalid_argument || read.ptr != end) return std::nullopt;
  if (read.ec == std::errc()) return value;
  // from_chars does not say whether the number was too large or too small.
  static const locale_t neutral = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(plain.c_str(), nullptr, neutral);
}

std::string double_text(double value) {
  if (std::isnan(value)) return "nan";
  std::string text = fmt::format("{}", value);
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

double round_to(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  // Through decimal digits, because scaling by a power of ten would itself round.
  std::array<char, 340> digits;
  const auto written =
      std::to_chars(digits.begin(), digits.end(), value, std::chars_format::fixed, decimals);
  std::from_chars(digits.data(), written.ptr, value);
  return value;
}

std::optional<int64_t> truncate_to_int(double value) {
  if (value >= -0x1p63 && value < 0x1p63) return static_cast<int64_t>(value);
  return std::nullopt;
}

}  // namespace tesmar
