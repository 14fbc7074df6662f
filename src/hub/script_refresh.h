#pragma once

#include "base/files.h"
#include "siblings/cloud_client.h"

namespace tesmar::hub {

// Replaces `file` with the cloud's ad-data script, if it offers one. The signature is the loader's
// to check. Failures are silent: they cost only freshness.
void maybe_refresh_qc_script(const siblings::CloudClient& cloud, const fs::path& file);

}  // namespace tesmar::hub
