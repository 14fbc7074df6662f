// The hub's side of the two outside updaters. A null one is not installed, and the hub says so.
#pragma once

#include "hub/log.h"
#include "hub/route.h"
#include "platform/tasks.h"
#include "siblings/updaters.h"

namespace tesmar::hub {

void start_update_watcher(Tasks& tasks, siblings::Updater* updater, const Log& log);
void start_ext_updater(Tasks& tasks, siblings::Watcher* ext_updater, const Log& log);

Routes updater_routes(siblings::Updater* updater);

}  // namespace tesmar::hub
