#pragma once

#include "store/ads/ad_data.h"

namespace tesmar::store {

// Stores one captured response of the ad platform (AD_KIND) or of a shop's analytics page
// (COMPASS_KIND), whole or not at all. `payload` is the browser hook's report. The result has `ok`,
// `rows`, `added`, `videos` and `kind`; that of a refused capture has `overall_blocked`.
JsonObject ingest_qc(AdData& ads, std::string_view kind, const JsonObject& payload,
                     std::string_view body_hash);

}  // namespace tesmar::store
