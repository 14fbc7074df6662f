// The backstop behind the pushes: this hub pulls whatever a peer has and it lacks. It sends nothing
// of its own, and never removes a product just because a peer doesn't list it.
#pragma once

#include "hub/lan/context.h"
#include "hub/lan/tomb_cursors.h"
#include "platform/tasks.h"

namespace tesmar::hub {

// One pass: from each peer one page of tombstones and at most 50 products. Passes may overlap.
void pool_sync_round(const LanContext& lan, TombCursors& cursors);

// A pass over the LAN and then one over the cloud group. Logs a failure instead of throwing.
void manual_pool_sync(const LanContext& lan, TombCursors& cursors);

void start_pool_sync(Tasks& tasks, const LanContext& lan, TombCursors& cursors);

}  // namespace tesmar::hub
