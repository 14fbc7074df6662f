#pragma once

#include "hub/log.h"
#include "hub/route.h"
#include "siblings/cloud_client.h"
#include "store/database.h"

namespace tesmar::hub {

// Tells the page which references are still worth one of its limited lookups, after asking the
// local ledger and the cloud's.
Routes reference_routes(store::Database& db, const siblings::CloudClient& cloud, const Log& log);

}  // namespace tesmar::hub
