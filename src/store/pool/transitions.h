// How a product enters and leaves the pool. docs/architecture.md draws all of its states.
#pragma once

#include <string>

#include "store/database.h"
#include "store/pool_folders.h"

namespace tesmar::store {

// Pools a staging, pending or paused product by its status alone; false for any other.
bool pool_add(Database& db, const std::string& product_id);

// The same with its captured videos and its folder, which it also completes for a product that is
// pooled already. True when the product is pooled in the end.
bool pool_add_full(Database& db, const PoolFolders& folders, const std::string& product_id);

// Back to staging, leaving a tombstone. Its pool videos stay for the day it is pooled again.
bool pool_out(Database& db, const std::string& product_id);

void ignore_add(Database& db, const std::string& product_id, const std::string& reason);

// Deletes all staging products with their captured videos, and returns how many.
int64_t staging_clear(Database& db);

}  // namespace tesmar::store
