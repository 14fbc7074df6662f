/*
 * Builds hidden ".part" names and recognises them by a pattern, so the two functions must change
 * together.
 */
#include "base/temporary.h"

#include "base/digest.h"
#include "base/regex.h"

namespace tesmar {

fs::path temporary_beside(const fs::path& target) {
  return target.parent_path() / ("." + random_hex(16) + ".part");
}

bool is_temporary(const fs::path& file) {
  static const Regex name(R"(\.[0-9a-f]{16}\.part)");
  return name.match_start(file.filename().native()).has_value();
}

}  // namespace tesmar
