// Names for files that are still being written.
#pragma once

#include "base/files.h"

namespace tesmar {

// A fresh hidden name in the target's folder. It is short and unrelated to the target's, which may
// already be as long as a name can be.
fs::path temporary_beside(const fs::path& target);

// Whether the file's name begins with such a one, so that what a library keeps beside a file it
// writes, such as a database journal, counts too.
bool is_temporary(const fs::path& file);

}  // namespace tesmar
