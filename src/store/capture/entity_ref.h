#pragma once

#include "store/database.h"

namespace tesmar::store {

// Records a lookup by which the user's page exchanged a reference for the real video; the hub
// never makes one itself. `report` is the whole capture, since the reference is in its `reqBody`.
// Answers {ok, ref, videoId, videosAdded, poolAdded, productId, remaining}, or a refusal when
// there is no reference.
JsonObject ingest_entity_ref(Database& db, const JsonObject& report);

}  // namespace tesmar::store
