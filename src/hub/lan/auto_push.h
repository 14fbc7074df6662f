// Telling the group of one change, on the caller's thread. Only changes made on this hub come here;
// what arrives from a peer is never passed on, so nothing can loop.
#pragma once

#include <string>

#include "hub/lan/context.h"

namespace tesmar::hub {

// A product as it now stands, for the peers to merge by who changed it last.
void sync_push_one(const LanContext& lan, const std::string& product_id);

// A product that has just entered the pool, and metadata that has just been saved. Each heeds its
// switch, stands aside for push-on-change, and logs a failure instead of throwing.
void auto_push_pool(const LanContext& lan, const std::string& product_id);
void meta_auto_push(const LanContext& lan, const std::string& product_id);

}  // namespace tesmar::hub
