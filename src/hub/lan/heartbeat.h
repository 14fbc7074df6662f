#pragma once

#include "hub/lan/transport.h"
#include "hub/log.h"
#include "platform/tasks.h"
#include "siblings/group_store.h"

namespace tesmar::hub {

// Tells one leader that this hub is there, and in which role.
PeerReply send_heartbeat(const LanTransport& transport, const siblings::Membership& group);

// Tells every leader, and joins again where one has forgotten this hub.
void group_heartbeat(siblings::GroupStore& groups, const LanTransport& transport, const Log& log);

void start_group_heartbeat(Tasks& tasks, siblings::GroupStore& groups,
                           const LanTransport& transport, const Log& log);

}  // namespace tesmar::hub
