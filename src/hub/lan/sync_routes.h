#pragma once

#include "hub/downloads/outputs.h"
#include "hub/lan/context.h"
#include "hub/lan/tomb_cursors.h"
#include "hub/route.h"
#include "platform/tasks.h"

namespace tesmar::hub {

// The routes by which hubs share their pools, and the user's push and pull.
Routes sync_routes(const LanContext& lan, const Outputs& outputs, TombCursors& cursors,
                   Tasks& tasks);

}  // namespace tesmar::hub
