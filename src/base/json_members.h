#pragma once

#include <span>

#include "base/json.h"

namespace tesmar {

enum class JsonShape { invalid, object, other };

// Reads the members `keys` of a JSON object into `values`, null where one is missing, without
// building the rest; whatever is no object leaves them null. For a flat object that is several
// times faster than try_parse_json, and the texts taken and the values read are the same.
JsonShape read_json_members(std::string_view text, std::span<const std::string_view> keys,
                            std::span<Json> values);

}  // namespace tesmar
