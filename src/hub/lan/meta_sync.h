// Metadata without its product. Unlike a push, it overwrites whatever is here.
#pragma once

#include <string>

#include "hub/lan/context.h"
#include "store/replication/meta_exchange.h"

namespace tesmar::hub {

// Applies what a peer has just edited.
JsonObject meta_push_receive(const LanContext& lan, const JsonObject& request,
                             const std::string& peer_ip);

// Copies the metadata of the user's `target` over this hub's. A cloud member answers later, by
// mail.
JsonObject meta_pull(const LanContext& lan, const JsonObject& request);
// The other end of a pull on the LAN. A hub that is only a viewer refuses.
JsonObject answer_meta_pull(const LanContext& lan, const JsonObject& request);

// The counts in the hub log's words.
std::string counts_text(const store::MetaCounts& counts);

}  // namespace tesmar::hub
