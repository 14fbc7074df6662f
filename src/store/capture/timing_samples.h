// The browser hook's diagnostic samples: a request's `_lid` value beside the page's two clocks.
// Only the newest are kept.
#pragma once

#include "store/database.h"

namespace tesmar::store {

constexpr int64_t MAX_TIMING_SAMPLES = 200'000;

// Stores the usable ones among the first 60: {ok, stored}, or a refusal for what is no list.
JsonObject ingest_lid_obs(Database& db, const Json& samples);

// Takes the oldest samples out, as the cloud takes them.
JsonArray lid_obs_pop(Database& db, int64_t limit = 300);
// Puts all of them back, after an upload that failed.
void lid_obs_requeue(Database& db, const JsonArray& samples);

// {ok, total, last}
JsonObject lid_obs_stats(Database& db);

}  // namespace tesmar::store
