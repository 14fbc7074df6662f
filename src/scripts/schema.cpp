#include "scripts/schema.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "base/loose.h"
#include "base/regex.h"
#include "base/text.h"

namespace tesmar::scripts {
namespace {

constexpr size_t MAX_TEXT_CHARS = 599;
constexpr size_t MAX_REGEX_CHARS = 499;
constexpr size_t MAX_DOMAIN_CHARS = 252;
constexpr size_t MAX_DOMAINS = 64;
constexpr ptrdiff_t CHECKED_LABELS = 3;

bool is_text_of(const Json& candidate, size_t least, size_t most) {
  if (!candidate.is_text()) return false;
  const size_t length = char_count(candidate.as_text());
  return length >= least && length <= most;
}

bool is_label(const std::string& label) {
  for (size_t at = 0; at < label.size();) {
    const char32_t point = next_code_point(label, at);
    if (point != '-' && !is_alphanumeric(point)) return false;
  }
  return !label.empty();
}

}  // namespace

bool valid_domain(const Json& candidate) {
  if (!is_text_of(candidate, 2, MAX_DOMAIN_CHARS)) return false;
  const std::vector<std::string> labels = split(candidate.as_text(), ".");
  return std::all_of(labels.end() - std::min(CHECKED_LABELS, std::ssize(labels)), labels.end(),
                     is_label);
}

bool kind::integer(const Json& candidate) {
  return candidate.is_int() && candidate.as_int() > 0;
}

// Integers keep every digit, so a long one reads as infinite.
bool kind::number(const Json& candidate) {
  const double value = candidate.is_number() ? to_double(candidate).value_or(0) : 0;
  return value > 0 && std::isfinite(value);
}

bool kind::wh(const Json& candidate) {
  const auto is_side = [](const Json& side) { return integer(side) || side == Json(true); };
  return candidate.items().size() == 2 && std::ranges::all_of(candidate.items(), is_side);
}

bool kind::intmap(const Json& candidate) {
  const JsonObject& members = candidate.members();
  return !members.empty() &&
         std::ranges::all_of(members, [](const auto& member) { return integer(member.value); });
}

bool kind::text(const Json& candidate) {
  return is_text_of(candidate, 1, MAX_TEXT_CHARS);
}

bool kind::regex(const Json& candidate) {
  if (!is_text_of(candidate, 1, MAX_REGEX_CHARS)) return false;
  try {
    const Regex compiled(candidate.as_text());
    return true;
  } catch (const Error&) {
    return false;
  }
}

bool kind::domainlist(const Json& candidate) {
  const JsonArray& names = candidate.items();
  return !names.empty() && names.size() <= MAX_DOMAINS && std::ranges::all_of(names, valid_domain);
}

}  // namespace tesmar::scripts
