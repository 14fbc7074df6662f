// A tombstone says when a product left the pool, so that older data from a peer cannot bring it
// back. It lasts until the product is pooled again. Ids are cleaned, and what is no id is ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/database.h"

namespace tesmar::store {

constexpr int64_t TOMBSTONE_PAGE = 120;

// The later removal wins, together with its remover. `removed_at` must not be blank.
void pool_tombstone_add(Connection& sql, std::string_view product_id, std::string_view removed_at,
                        std::string_view by = "");
// Several at once; a blank `removed_at` means now.
void pool_tombstone_add(Database& db, const std::vector<std::string>& product_ids,
                        std::string_view removed_at = "", std::string_view by = "");

void pool_tombstone_clear(Connection& sql, std::string_view product_id);

// The time of the removal, or "".
std::string pool_tombstone_get(Connection& sql, std::string_view product_id);
std::string pool_tombstone_get(Database& db, std::string_view product_id);
// The time of the latest removal, or "".
std::string pool_tombstone_watermark(Database& db);

// The {productId, removedAt, by} records that follow the cursor, in the order of time, then id.
JsonArray pool_tombstones_since(Database& db, std::string_view since, std::string_view after = "",
                                int64_t limit = TOMBSTONE_PAGE);

}  // namespace tesmar::store
