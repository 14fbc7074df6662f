#pragma once

#include "base/json.h"
#include "store/database.h"

namespace tesmar::store {

// The schema version of the file.
int64_t version(Database& db);

// Today's captures and the size of each product state, as /api/stats shows them.
JsonObject stats(Database& db);

}  // namespace tesmar::store
