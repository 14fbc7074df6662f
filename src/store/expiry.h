#pragma once

#include "base/json.h"
#include "store/database.h"

namespace tesmar::store {

// Deletes captured data older than seven days; what the user has chosen to keep stays for good,
// and so do the captured videos of every product that has pool videos.
// Returns the number of rows deleted, by table.
JsonObject cleanup_expired(Database& db);

}  // namespace tesmar::store
