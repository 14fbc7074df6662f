#pragma once

#include <string>
#include <string_view>

namespace tesmar {

// One complete gzip member. Members appended to one another are again a gzip file.
std::string gzip(std::string_view bytes);

// All members, joined. Throws a "GzipError" for damaged or cut data.
std::string gunzip(std::string_view compressed);

}  // namespace tesmar
