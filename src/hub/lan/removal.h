// A removal travels one hop: from the hub where the user made it to every hub that it can reach.
#pragma once

#include <string>
#include <vector>

#include "hub/lan/context.h"

namespace tesmar::hub {

// Sends the event, when the switch is on. A peer that misses it learns of it by alignment.
void group_remove_event(const LanContext& lan, const std::vector<std::string>& product_ids);

// Follows a peer's event, whatever this hub's own switch and role.
JsonObject receive_remove_event(const LanContext& lan, const JsonObject& event);

// The ids that an event lists, and the first few of them for the group log.
std::vector<std::string> removed_ids(const Json& list);
std::string removal_detail(std::vector<std::string> product_ids);

}  // namespace tesmar::hub
