#pragma once

#include "hub/config.h"
#include "hub/lan/cloud_group.h"
#include "hub/lan/peers.h"
#include "hub/log.h"
#include "hub/route.h"
#include "siblings/group_store.h"

namespace tesmar::hub {

// What the group page shows and switches. `on_lan` is whether the hub listens on all interfaces.
Routes group_routes(const siblings::GroupStore& groups, const LanPeers& peers, CloudGroup& cloud,
                    Config& config, const Log& log, bool on_lan);

}  // namespace tesmar::hub
