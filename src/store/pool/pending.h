// The pending list: products that the user has set aside by ticking the selection bar. The tick is
// kept as a flag of its own, because it can arrive before the product's capture does.
#pragma once

#include <string>

#include "store/database.h"

namespace tesmar::store {

constexpr int64_t PENDING_POOL_MAX = 500;

// Answers {ok, pending, inPool, pooled, evicted}, where `inPool` means the pending list. A pooled
// product is left alone, and its answer has no `evicted`.
JsonObject bar_pending_set(Database& db, const std::string& product_id, bool pending);

// Both send products back to today's staging list.
bool pending_out(Database& db, const std::string& product_id);
int64_t pending_clear_all(Database& db);

// Sends the oldest products beyond the limit back to staging, and returns how many.
int64_t pending_trim(Connection& sql, const std::string& now);

void clear_bar_flag(Connection& sql, const std::string& product_id, const std::string& now);

}  // namespace tesmar::store
