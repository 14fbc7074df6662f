#pragma once

#include "fetch/app_log.h"
#include "fetch/paths.h"

namespace tesmar::fetch {

constexpr Seconds GATE_PING_TIMEOUT{6};

// Guards against a bad update of the host program. One that answers a ping is kept as the known
// good copy; one that does not is set aside, and that copy takes its place. Never throws.
void run_health_gate(const Paths& paths, AppLog& log, const Clock& clock,
                     Seconds ping_timeout = GATE_PING_TIMEOUT);

}  // namespace tesmar::fetch
