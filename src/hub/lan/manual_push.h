#pragma once

#include "hub/lan/context.h"

namespace tesmar::hub {

// Sends the products that the user chose (`productIds`, at most 20) to the chosen `targets`, one
// after another, `withFiles` or `withLinks`. A failure is part of its target's result.
JsonObject push_send(const LanContext& lan, const JsonObject& request);

// The entries of a request's `targets` that have an address.
std::vector<PushTarget> chosen_targets(const Json& list);

// What this hub calls itself in a push by hand: its name in its first group, else the host name.
std::string sender_name(const siblings::GroupStore& groups);

}  // namespace tesmar::hub
