#pragma once

#include "base/time.h"
#include "hub/log.h"
#include "hub/paths.h"

namespace tesmar::hub {

// Deletes capture archives and failure samples that are older than `days`.
void archive_cleanup(const Paths& paths, const Clock& clock, const Log& log, int days);

}  // namespace tesmar::hub
