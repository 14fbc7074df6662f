#pragma once

#include "hub/downloads/poller.h"
#include "platform/tasks.h"

namespace tesmar::hub {

// The one search for unrecorded files, then the poller, then the scheduler of queued jobs.
void start_download_tasks(Tasks& tasks, const Outputs& outputs, Poller& poller, Batches& batches,
                          const Log& log);

}  // namespace tesmar::hub
