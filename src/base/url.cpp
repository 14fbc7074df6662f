#include "base/url.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/digest.h"
#include "base/text.h"

namespace tesmar {
namespace {

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_alphanumeric_or(std::string_view marks, char c) {
  return is_letter(c) || (c >= '0' && c <= '9') || marks.find(c) != std::string_view::npos;
}

bool is_scheme(std::string_view text) {
  return !text.empty() && is_letter(text.front()) &&
         std::ranges::all_of(text, [](char c) { return is_alphanumeric_or("+-.", c); });
}

std::string form_decode(std::string_view text) {
  return percent_decode(replace_all(text, "+", " "));
}

}  // namespace

UrlParts split_url(std::string_view url) {
  UrlParts parts;
  parts.fragment = after(url, "#");
  url = before(url, "#");
  parts.query = after(url, "?");
  url = before(url, "?");
  if (contains(url, ":") && is_scheme(before(url, ":"))) {
    parts.scheme = to_lower(before(url, ":"));
    url = after(url, ":");
  }
  if (url.starts_with("//")) {
    parts.authority = before(url.substr(2), "/");
    url.remove_prefix(2 + parts.authority.size());
  }
  parts.path = url;
  return parts;
}

std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view text,
                                                            FormNames names) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& pair : split(text, "&")) {
    if (!contains(pair, "=")) continue;
    const std::string_view name = before(pair, "=");
    pairs.emplace_back(names == FormNames::decoded ? form_decode(name) : std::string(name),
                       form_decode(after(pair, "=")));
  }
  return pairs;
}

Query::Query(std::string_view text) : pairs_(form_pairs(text)) {
  std::erase_if(pairs_, [](const Pair& pair) { return pair.second.empty(); });
}

std::string Query::operator[](std::string_view key) const {
  const auto found = std::ranges::find(pairs_, key, &Pair::first);
  return found == pairs_.end() ? "" : found->second;
}

std::string percent_encode(std::string_view text) {
  std::string encoded;
  for (const char c : text) {
    if (is_alphanumeric_or("-._~", c)) {
      encoded += c;
    } else {
      encoded += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
  }
  return encoded;
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  for (size_t at = 0; at < text.size(); ++at) {
    const auto byte = text[at] == '%' ? from_hex(text.substr(at + 1, 2)) : std::nullopt;
    if (byte && !byte->empty()) {
      bytes += *byte;
      at += 2;
    } else {
      bytes += text[at];
    }
  }
  return valid_utf8(bytes);
}

}  // namespace tesmar
