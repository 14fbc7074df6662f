// What the hub reports to the cloud service whether or not it is in a group. A batch that the
// service does not confirm goes back into the store, whole. While nothing could be sent, a pass
// leaves the store alone and says nothing: that is no failed upload.
#pragma once

#include "hub/log.h"
#include "platform/tasks.h"
#include "siblings/cloud_client.h"
#include "store/database.h"

namespace tesmar::hub {

// One batch of the fingerprint ledger.
void fp_report(store::Database& db, const siblings::CloudClient& cloud, const Log& log);
// One batch of timing samples.
void lidobs_report(store::Database& db, const siblings::CloudClient& cloud);

void start_fp_report(Tasks& tasks, store::Database& db, const siblings::CloudClient& cloud,
                     const Log& log);
void start_lidobs_report(Tasks& tasks, store::Database& db, const siblings::CloudClient& cloud,
                         const Log& log);

}  // namespace tesmar::hub
