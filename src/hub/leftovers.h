#pragma once

#include "hub/log.h"
#include "hub/paths.h"
#include "platform/tasks.h"
#include "store/pool_folders.h"

namespace tesmar::hub {

// At once and then daily, removes from the installation and the pool the temporary files that a
// killed hub or app left behind. Half a video can be gigabytes, and is hidden from the user.
void start_leftover_sweep(Tasks& tasks, const Paths& paths, const store::PoolFolders& folders,
                          const Clock& clock, const Log& log);

}  // namespace tesmar::hub
