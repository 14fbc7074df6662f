#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/files.h"

namespace tesmar::hub {

// At least one name, each with a text that begins with "/".
bool is_endpoint_table(const Json& value);

// Names a capture by a fragment of its address. The file extends and overrides the built-in table,
// and counts from the first capture after it changes.
class EndpointTable {
 public:
  explicit EndpointTable(fs::path file);

  // The table in force; the built-in one while the file is missing or invalid.
  JsonObject endpoints() const;
  // The first entry whose fragment occurs in the address, or "".
  std::string name_of(std::string_view lower_case_url) const;

 private:
  const fs::path file_;
  mutable std::mutex mutex_;                        // guards the two below
  mutable std::optional<std::string> cached_text_;  // of the file, as `cached_` was built from it
  mutable JsonObject cached_;
};

}  // namespace tesmar::hub
