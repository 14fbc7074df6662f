#pragma once

#include "hub/paths.h"
#include "hub/route.h"

namespace tesmar::hub {

// The pages and assets that the installation has placed, product pictures, and update packages.
Routes file_routes(const Paths& paths, const fs::path& images_dir);

}  // namespace tesmar::hub
