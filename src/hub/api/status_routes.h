#pragma once

#include "hub/config.h"
#include "hub/disk_state.h"
#include "hub/route.h"
#include "store/database.h"

namespace tesmar::hub {

// The hub's counters, its identity and the state of its disk.
Routes status_routes(store::Database& db, const Config& config, const DiskState& disk);

}  // namespace tesmar::hub
