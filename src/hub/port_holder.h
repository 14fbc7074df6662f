// For a start that finds its port taken. Both log what they find and never throw.
#pragma once

#include "base/files.h"
#include "hub/log.h"

namespace tesmar::hub {

void diagnose_port_holder(int port, const Log& log);

// Kills the other processes that run this very launcher: the newest hub replaces a running one.
void kill_stale_engines(const fs::path& launcher, const Log& log);

}  // namespace tesmar::hub
