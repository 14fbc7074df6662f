#pragma once

#include "hub/lan/transport.h"
#include "hub/log.h"
#include "hub/route.h"
#include "siblings/group_store.h"

namespace tesmar::hub {

// Joining and leaving a LAN group, on the member's side and on the leader's.
Routes membership_routes(siblings::GroupStore& groups, const LanTransport& transport,
                         const Log& log);

}  // namespace tesmar::hub
