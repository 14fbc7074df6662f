#pragma once

#include "base/json.h"
#include "store/database.h"

namespace tesmar::store {

constexpr size_t MANIFEST_VID_MAX = 60;

// The summary by which hubs find out what they lack. For each pooled product: `productId`,
// `videoIds` (at most MANIFEST_VID_MAX) and their full count `v`, all `doneIds` and their count
// `done`, and when it (`ts`) and its metadata (`metaTs`) last changed.
JsonArray pool_manifest(Database& db);

}  // namespace tesmar::store
