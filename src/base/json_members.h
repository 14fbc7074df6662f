#pragma once

#include <span>

#include "base/json.h"

namespace tesmar {

// Like try_parse_json, but an object may lack its members other than `keys`. For a flat object
// that is several times faster.
std::optional<Json> try_parse_json_members(std::string_view text,
                                           std::span<const std::string_view> keys);

}  // namespace tesmar
