#include "store/ads/parsing/values.h"

#include <cmath>

#include <fmt/format.h>

#include "base/loose.h"
#include "base/number.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/time.h"
#include "store/ads/parsing/walk.h"

namespace tesmar::store {
namespace {

constexpr int METRIC_DECIMALS = 4;
constexpr double PLATFORM_UNITS_PER_YUAN = 100000;

constexpr int64_t MILLISECONDS_ABOVE = 1'000'000'000'000;
constexpr int64_t FIRST_SECOND = 1'000'000'000;  // in 2001
constexpr int64_t LAST_SECOND = 4'102'444'800;   // 2100 begins

std::optional<double> as_metric(std::optional<double> number) {
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return round_to(*number, METRIC_DECIMALS);
}

std::optional<double> text_number(std::string text) {
  for (const char* mark : {",", "，", "￥", "¥", "％", "%", " "})
    text = replace_all(text, mark, "");
  return parse_double(text);
}

bool is_placeholder(const Json& display) {
  if (!display.is_text()) return false;
  const std::string text = trim(display.as_text());
  return text == "-" || text == "--" || text == "—" || text == "无";
}

std::optional<double> cell_number(const JsonObject& cell) {
  const Json* number = nullptr;
  const Json* display = nullptr;
  for (const auto& [key, value] : cell) {
    if (is_key(key, "valuestr") || is_key(key, "value_str")) {
      // The page shows no figure here, whatever number came along.
      if (is_placeholder(value)) return std::nullopt;
      if (!display) display = &value;
    } else if (!number && is_key(key, "value") && value.is_number()) {
      number = &value;
    }
  }
  if (number) return qc_num(*number);
  return display ? qc_num(*display) : std::nullopt;
}

std::string epoch_date(std::optional<int64_t> epoch) {
  if (!epoch) return "";
  const int64_t second = *epoch > MILLISECONDS_ABOVE ? *epoch / 1000 : *epoch;
  if (second < FIRST_SECOND || second > LAST_SECOND) return "";
  return try_format_time(static_cast<double>(second), DATE_FORMAT).value_or("");
}

const Regex& date_pattern() {
  static const Regex date(R"((\d{4})[-/年.](\d{1,2})[-/月.](\d{1,2}))");
  return date;
}

std::string date_of(const Regex::Match& match) {
  const auto part = [&](size_t group) { return parse_int(match[group]).value_or(0); };
  return fmt::format("{:04}-{:02}-{:02}", part(1), part(2), part(3));
}

}  // namespace

std::optional<double> number_of(const Json& value) {
  return value.is_number() ? to_double(value) : std::nullopt;
}

std::optional<double> qc_num(const Json& value) {
  if (value.is_object()) return cell_number(value.as_object());
  return as_metric(value.is_text() ? text_number(value.as_text()) : number_of(value));
}

std::optional<double> qc_yuan(const Json& value) {
  const std::optional<double> units = qc_num(value);
  if (!units) return std::nullopt;
  return round_to(*units / PLATFORM_UNITS_PER_YUAN, 2);
}

std::string qc_date(const Json& value) {
  if (value.is_number()) return epoch_date(to_int(value));
  if (!value.is_text()) return "";
  const std::string text = trim(value.as_text());
  if (is_digits(text)) return epoch_date(parse_int(text));
  const std::optional<Regex::Match> match = date_pattern().match_start(text);
  return match ? date_of(*match) : "";
}

std::set<std::string> qc_dates_in(std::string_view text) {
  std::set<std::string> dates;
  for (const Regex::Match& match : date_pattern().find_all(text)) dates.insert(date_of(match));
  return dates;
}

std::string cell_text(const Json& cell) {
  return text_or_empty(
      first_truthy(cell["ValueStr"], cell["valueStr"], cell["Value"], cell["value"]));
}

}  // namespace tesmar::store
