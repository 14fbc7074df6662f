#pragma once

#include <string_view>

#include "base/files.h"
#include "hub/log.h"
#include "siblings/cloud_client.h"

namespace tesmar::hub {

// Replaces `file` with the cloud's ad-data script when the store would accept it, so that this
// start applies it. A script that it would refuse leaves the stored file and one log line; an
// answer without a script costs only freshness, silently.
void maybe_refresh_qc_script(const siblings::CloudClient& cloud, const fs::path& file,
                             std::string_view pubkey_hex, double now, const Log& log);

}  // namespace tesmar::hub
