#pragma once

#include "hub/downloads/outputs.h"
#include "hub/paths.h"
#include "hub/route.h"

namespace tesmar::hub {

// Streaming, describing and opening the file of a downloaded video.
Routes output_routes(store::Database& db, const Outputs& outputs, const Paths& paths,
                     const Log& log);

}  // namespace tesmar::hub
