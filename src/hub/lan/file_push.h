// Finished videos between hubs: as links to the hub that has them, or as the files themselves.
#pragma once

#include <string>

#include "hub/lan/context.h"
#include "hub/route.h"

namespace tesmar::hub {

// A link to this hub's stream of each entry of a push payload's `files`.
JsonArray file_links_for(const LanTransport& transport, const std::string& product_id,
                         const JsonArray& files);

// Streams one such entry's file to a peer. A failure is logged and gives false.
bool push_file(const LanContext& lan, const std::string& ip, const std::string& product_id,
               const Json& file);

// The other end: stores the body in the product's folder and attaches it to its video.
Reply handle_push_file(const LanContext& lan, const Call& call);

}  // namespace tesmar::hub
