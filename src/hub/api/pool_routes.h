#pragma once

#include "hub/pool_events.h"
#include "hub/route.h"
#include "store/database.h"
#include "store/pool_folders.h"

namespace tesmar::hub {

// Into the pool and out of it, and its lists.
Routes pool_routes(store::Database& db, const store::PoolFolders& folders, PoolEvents& events);

}  // namespace tesmar::hub
