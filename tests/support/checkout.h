#pragma once

#include <vector>

#include "base/files.h"

namespace tesmar::test {

// A file of this repository, such as "examples/capture.json".
fs::path checkout_file(const fs::path& relative);

// The lines of an outside file of test vectors. Empty where the machine has none: then skip.
std::vector<Json> outside_vectors(const std::string& name);

// The bytes of a base64 text, as those files hold them.
std::string from_base64(std::string_view text);

}  // namespace tesmar::test
