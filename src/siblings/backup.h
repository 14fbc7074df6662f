#pragma once

#include <optional>

#include "base/files.h"
#include "base/time.h"

namespace tesmar::siblings {

// Copies each database of the data folder to "backups/<name>-<date>.db" there, once a day, and
// keeps its newest seven copies. Returns the new copy of `main_database`; nothing when today's
// exists already.
std::optional<fs::path> daily_backup(const fs::path& main_database, const Clock& clock);

}  // namespace tesmar::siblings
