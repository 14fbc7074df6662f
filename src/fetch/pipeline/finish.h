#pragma once

#include "fetch/pipeline/downloaded.h"
#include "fetch/pipeline/parts.h"

namespace tesmar::fetch {

// Brings the file into line with the ad platform's upload rules, if the user wants that, and closes
// the work's task. It ends as done whatever fails here: the download itself is sound.
void adapt_and_finish(const PipelineParts& parts, const Settings& settings, Downloaded work);

// The log line that sums up a finished work.
std::string timing_line(const Downloaded& work, Seconds adapt_s);

}  // namespace tesmar::fetch
