#include "base/loose.h"

#include <fmt/format.h>

#include "base/number.h"
#include "base/text.h"

namespace tesmar {
namespace {

std::string escaped(char32_t point) {
  if (point == '\n') return "\\n";
  if (point == '\r') return "\\r";
  if (point == '\t') return "\\t";
  const auto code = static_cast<unsigned>(point);
  if (code <= 0xFF) return fmt::format("\\x{:02x}", code);
  return code <= 0xFFFF ? fmt::format("\\u{:04x}", code) : fmt::format("\\U{:08x}", code);
}

std::string quoted_text(std::string_view text) {
  const char quote = contains(text, "'") && !contains(text, "\"") ? '"' : '\'';
  std::string out(1, quote);
  for (size_t at = 0; at < text.size();) {
    const char32_t point = next_code_point(text, at);
    if (point == static_cast<char32_t>(quote) || point == '\\') out += '\\';
    if (is_printable(point)) {
      append_code_point(out, point);
    } else {
      out += escaped(point);
    }
  }
  return out + quote;
}

std::string nested_text(const Json& value) {
  return value.is_text() ? quoted_text(value.as_text()) : to_text(value);
}

}  // namespace

bool truthy(const Json& value) {
  if (value.is_bool()) return value.as_bool();
  if (value.is_int()) return value.as_int() != 0;
  if (value.is_double()) return value.as_double() != 0;
  if (value.is_text()) return !value.as_text().empty();
  return value.is_big_int() || !value.items().empty() || !value.members().empty();
}

std::string to_text(const Json& value) {
  if (value.is_text()) return value.as_text();
  if (value.is_null()) return "None";
  if (value.is_bool()) return value.as_bool() ? "True" : "False";
  if (value.is_int()) return std::to_string(value.as_int());
  if (value.is_big_int()) return value.as_big_int().digits;
  if (value.is_double()) return double_text(value.as_double());

  std::vector<std::string> parts;
  for (const Json& item : value.items()) parts.push_back(nested_text(item));
  for (const auto& [key, member] : value.members()) {
    parts.push_back(quoted_text(key) + ": " + nested_text(member));
  }
  return value.is_array() ? "[" + join(parts, ", ") + "]" : "{" + join(parts, ", ") + "}";
}

std::string text_or_empty(const Json& value) {
  return truthy(value) ? to_text(value) : "";
}

std::string trimmed_text(const Json& value) {
  return value.is_text() ? trim(value.as_text()) : text_or_empty(value);
}

std::string member_text(const JsonObject& object, std::string_view key, std::string_view missing) {
  const Json* value = object.find(key);
  return value ? to_text(*value) : std::string(missing);
}

std::optional<int64_t> to_int(const Json& value) {
  if (value.is_int()) return value.as_int();
  if (value.is_bool()) return value.as_bool() ? 1 : 0;
  if (value.is_double()) return truncate_to_int(value.as_double());
  if (value.is_text()) return parse_int(value.as_text());
  return std::nullopt;
}

std::optional<double> to_double(const Json& value) {
  if (value.is_double()) return value.as_double();
  if (value.is_int()) return static_cast<double>(value.as_int());
  if (value.is_bool()) return value.as_bool() ? 1.0 : 0.0;
  if (value.is_big_int()) return parse_double(value.as_big_int().digits);
  if (value.is_text()) return parse_double(value.as_text());
  return std::nullopt;
}

const JsonObject& checked_object(const Json& value) {
  return truthy(value) ? value.as_object() : value.members();
}

const JsonArray& checked_array(const Json& value) {
  return truthy(value) ? value.as_array() : value.items();
}

}  // namespace tesmar
