#include "store/capture/values.h"

#include <algorithm>

#include "base/digest.h"
#include "base/loose.h"
#include "base/number.h"
#include "base/text.h"
#include "base/time.h"
#include "base/url.h"

namespace tesmar::store {
namespace {

constexpr size_t MIN_ID_DIGITS = 6;
constexpr size_t MAX_ID_DIGITS = 32;
// A number up to this one is not taken for a moment.
constexpr double EARLIEST_MOMENT = 1e9;
// Numbers of 13 digits count milliseconds: as seconds they would lie past the year 9999.
constexpr double FIRST_MILLISECONDS = 1e12;
constexpr double LAST_MILLISECONDS = 1e13;

std::string join_if_complete(const std::vector<std::string>& parts, std::string_view separator) {
  return std::ranges::any_of(parts, &std::string::empty) ? "" : join(parts, separator);
}

}  // namespace

std::string captured_text(const Json& value) {
  if (value.is_number()) return text_or_empty(value);
  if (!value.is_text()) return "";
  std::string text = trim(without_controls(value.as_text()));
  return is_invisible(text) ? "" : text;
}

std::string clean_id(const Json& value) {
  std::string id = trimmed_text(value);
  const size_t length = char_count(id);
  if (length < MIN_ID_DIGITS || length > MAX_ID_DIGITS || !is_digits(id)) id.clear();
  return id;
}

std::string publish_time_text(const Json& value) {
  std::optional<double> moment;
  if (value.is_number()) {
    moment = to_double(value);
  } else if (const std::string digits = trim(value.is_text() ? value.as_text() : "");
             is_ascii_digits(digits)) {
    moment = parse_double(digits);
  } else {
    return captured_text(value);
  }
  if (!moment || *moment <= EARLIEST_MOMENT || *moment >= LAST_MILLISECONDS) return "";
  if (*moment >= FIRST_MILLISECONDS) *moment /= 1000;
  return try_format_time(*moment).value_or("");
}

std::string capture_window(std::string_view url) {
  const Query query(split_url(url).query);
  const auto day = [&](std::string_view key) { return std::string(before(query[key], " ")); };
  return join_if_complete({query["date_type"], day("begin_date"), day("end_date")}, "|");
}

std::string cover_token(std::string_view cover) {
  const std::string address = trim(cover);
  std::string_view rest = address;
  if (contains(rest, "//")) rest = after(rest, "//");
  if (contains(rest, "/")) rest = after(rest, "/");
  return std::string(before(rest, "?"));
}

std::string video_fp(std::string_view title, std::string_view author, std::string_view published_at,
                     std::string_view cover) {
  const std::string text =
      join_if_complete({trim(title), trim(author), trim(published_at), cover_token(cover)}, "\x1f");
  return text.empty() ? "" : sha1_hex(text);
}

}  // namespace tesmar::store
