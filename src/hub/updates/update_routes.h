#pragma once

#include "hub/paths.h"
#include "hub/route.h"
#include "hub/updates/updates.h"

namespace tesmar::hub {

// Offering packages to the LAN, and fetching them.
Routes update_routes(Updates& updates, const Paths& paths);

}  // namespace tesmar::hub
