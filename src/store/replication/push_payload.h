#pragma once

#include <optional>
#include <string_view>

#include "base/json.h"
#include "store/database.h"

namespace tesmar::store {

// A pooled product with all that a group shares about it: `product`, `meta` ({} without any),
// `videos`, `doneVideos`, `deletedVideos`, and `files`, the finished files on this PC, which only
// the sender uses. Nothing for a product that is not pooled.
std::optional<JsonObject> pool_push_payload(Database& db, std::string_view product_id);

}  // namespace tesmar::store
