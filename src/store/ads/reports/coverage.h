// What is still missing, so that the daily patrol and the pages know what to capture again.
#pragma once

#include "store/ads/ad_data.h"

namespace tesmar::store {

// For each shop, the days of the last week that are missing or were last captured before they
// ended. For a window of past days, `winMissing` lists the shops without a sealed total for it.
JsonObject qc_freshness(Database& db, std::string_view kind, std::string_view date_from,
                        std::string_view date_to);

// For each registered shop, which of the `keep_days` (1 to 60) days up to yesterday have no account
// row or no plan row in the history. An unreadable history has none.
JsonObject qc_patrol_gaps(AdData& ads, std::string_view kind, int64_t keep_days);

// When each shop's rows of that scope, or with "" of any, were last written.
JsonObject qc_last_ingest(Database& db, std::string_view kind, std::string_view scope);

}  // namespace tesmar::store
