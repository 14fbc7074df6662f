#pragma once

#include "hub/config.h"
#include "hub/downloads/batches.h"
#include "hub/route.h"

namespace tesmar::hub {

// Starting and stopping downloads, and choosing where they go. The pages' requests for variants
// of videos are refused here.
Routes job_routes(Batches& batches, Config& config, const store::PoolFolders& folders,
                  const Outputs& outputs, const Log& log);

}  // namespace tesmar::hub
