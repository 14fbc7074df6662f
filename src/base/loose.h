// Reading JSON that others wrote, where a flag may be 1, an id a number and a number a text.
#pragma once

#include <optional>
#include <string>

#include "base/json.h"

namespace tesmar {

// False for null, false, 0, 0.0, "", [] and {}.
bool truthy(const Json& value);

// The first truthy value, else the last. It returns one of its arguments, so a temporary among
// them must outlive the result.
inline const Json& first_truthy(const Json& last) {
  return last;
}
template <class... Rest>
const Json& first_truthy(const Json& first, const Json& second, const Rest&... rest) {
  static_assert((std::same_as<Rest, Json> && ...), "a converted argument would dangle");
  return truthy(first) ? first : first_truthy(second, rest...);
}

// A text as it is; anything else as Python prints it: True, None, 59.0, ['a', 1], {'k': 2}.
std::string to_text(const Json& value);
// Like to_text, but "" for a value that is not truthy.
std::string text_or_empty(const Json& value);
// The same, trimmed.
std::string trimmed_text(const Json& value);
// to_text of a member, or `missing` without that key. A null member gives "None".
std::string member_text(const JsonObject& object, std::string_view key,
                        std::string_view missing = "");

// Numbers, booleans and texts that are a number (base/number.h); to_int cuts a fraction off.
std::optional<int64_t> to_int(const Json& value);
std::optional<double> to_double(const Json& value);

// Empty for a value that is not truthy; a "TypeError" for a truthy one of another kind. For a
// request or a file, whose sender must hear of a wrong kind; a captured page reads its members
// with Json::members() and items(), where such a value is empty.
const JsonObject& checked_object(const Json& value);
const JsonArray& checked_array(const Json& value);

}  // namespace tesmar
