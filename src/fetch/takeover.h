// One app runs for each installation: the newest.
#pragma once

#include "fetch/app_log.h"
#include "fetch/paths.h"

namespace tesmar::fetch {

// Ends the instance that instance.json names, if that process really is one, and the hosts that
// earlier instances left behind. To be called before this instance starts a host of its own.
// True when the process that the record names still lives, which may be an instance at work that
// could not be told or ended.
bool cleanup_previous(const Paths& paths, AppLog& log, const Clock& clock);

void write_instance_record(const Paths& paths, int port);

}  // namespace tesmar::fetch
