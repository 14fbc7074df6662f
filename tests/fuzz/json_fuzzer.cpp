// Any bytes: the reader refuses them, or what it read survives being written and read again.
#include <array>

#include "base/json.h"
#include "base/json_members.h"
#include "base/text.h"
#include "require.h"

namespace tesmar::fuzz {
namespace {

void check_round_trip(const Json& value, const JsonStyle& style) {
  const std::string written = dump_json(value, style);
  require(valid_utf8(written) == written, "the writer writes UTF-8", written);
  const std::optional<Json> again = try_parse_json(written);
  require(again && *again == value, "what was written reads as the same value", written);
  require(dump_json(*again, style) == written, "a value has one written form", written);
}

void check_short_cut(std::string_view text, const std::optional<Json>& whole) {
  constexpr std::array<std::string_view, 2> KEYS{"a", "cost"};
  std::array<Json, KEYS.size()> picked;
  const JsonShape shape = read_json_members(text, KEYS, picked);
  require((shape == JsonShape::invalid) == !whole, "both readers take the same texts");
  if (!whole) return;
  require((shape == JsonShape::object) == whole->is_object(), "both readers see an object");
  for (size_t i = 0; i < KEYS.size(); ++i) {
    require(picked[i] == whole->members()[KEYS[i]], "both readers read the same member", KEYS[i]);
  }
}

void check_text(std::string_view text) {
  const std::optional<Json> value = try_parse_json(text);
  check_short_cut(text, value);
  if (!value) return;
  require(valid_utf8(text) == text, "the reader takes only UTF-8");
  check_round_trip(*value, {});
  check_round_trip(*value, {.sort_keys = true, .ascii = true, .compact = true});
  check_round_trip(*value, {.indent = 1});
}

}  // namespace
}  // namespace tesmar::fuzz

extern "C" int LLVMFuzzerTestOneInput(const char* data, size_t size) {
  tesmar::fuzz::check_text({data, size});
  return 0;
}
