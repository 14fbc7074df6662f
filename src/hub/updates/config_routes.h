#pragma once

#include "hub/lan/transport.h"
#include "hub/log.h"
#include "hub/route.h"
#include "hub/updates/config_sections.h"
#include "siblings/group_store.h"

namespace tesmar::hub {

// Reading a shared section, sending it over the LAN, and taking it from a leader.
Routes config_routes(const ConfigSections& sections, siblings::GroupStore& groups,
                     const LanTransport& transport, const Log& log);

}  // namespace tesmar::hub
