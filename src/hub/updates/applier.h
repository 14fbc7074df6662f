#pragma once

#include "hub/log.h"
#include "hub/paths.h"

namespace tesmar::hub {

// Has `interpreter` run the installation's applier, which outlives the hub: it stops the suite,
// checks and installs the fetched packages, and starts it again. The suite ships none. False, with
// the reason in the log, when it is missing or does not start.
bool update_apply_detached(const Paths& paths, const fs::path& interpreter, const Log& log);

}  // namespace tesmar::hub
