// What the HTTP server and client share.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tesmar {

// In the order in which they go over the wire.
using Headers = std::vector<std::pair<std::string, std::string>>;

// The first header of that name in any letter case, or null.
const std::string* find_header(const Headers& headers, std::string_view name);
// The same, with "" for a missing one.
std::string header_value(const Headers& headers, std::string_view name);

}  // namespace tesmar
