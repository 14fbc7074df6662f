#pragma once

#include "store/database.h"

namespace tesmar::store {

// Stores the categories of a captured tree that are not stored yet: {ok, categoriesAdded}.
JsonObject ingest_categories(Database& db, const Json& tree);

}  // namespace tesmar::store
