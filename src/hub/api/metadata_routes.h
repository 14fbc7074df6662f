#pragma once

#include "hub/pool_events.h"
#include "hub/route.h"
#include "store/database.h"

namespace tesmar::hub {

// A product's supplier link, note and ROI.
Routes metadata_routes(store::Database& db, PoolEvents& events);

}  // namespace tesmar::hub
