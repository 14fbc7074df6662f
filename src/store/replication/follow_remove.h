// Removals that a peer made. A product pooled here that follows one goes back to staging and loses
// its pool videos; its metadata, captured videos and files stay. Any other product keeps all.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "store/database.h"

namespace tesmar::store {

// Follows a removal event, and records a tombstone for every id, pooled here or not: at
// `removed_at`, or now when that is empty. Returns how many products left the pool.
int64_t pool_follow_remove(Database& db, const std::vector<std::string>& product_ids,
                           std::string_view removed_at);

// Records a page of a peer's tombstones, and follows those that are later than the product's last
// change here. Returns how many products left the pool; a page applied again changes nothing.
int64_t pool_tomb_apply(Database& db, const JsonArray& tombs);

// The pooled products that came from a LAN peer, each with that peer's address.
std::vector<std::pair<std::string, std::string>> pool_follow_candidates(Database& db);

}  // namespace tesmar::store
