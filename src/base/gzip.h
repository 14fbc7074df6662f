#pragma once

#include <string>
#include <string_view>

#include "base/files.h"

namespace tesmar {

// One complete gzip member. Members appended to one another are again a gzip file.
std::string gzip(std::string_view bytes);

// All members, joined. Throws a "GzipError" for damaged or cut data.
std::string gunzip(std::string_view compressed);

// Removes a last member that was only partly written, and returns how many bytes that was. Throws a
// "GzipError" for any other damage, which it leaves alone.
int64_t drop_torn_member(const fs::path& file);

}  // namespace tesmar
