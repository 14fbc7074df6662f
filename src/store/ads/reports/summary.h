#pragma once

#include "store/ads/ad_data.h"

namespace tesmar::store {

// The totals of a window and its series of days, for one shop or with "" for all. Where the ad
// platform has given totals for exactly that window, they stand in place of the sum of the days.
JsonObject qc_summary(AdData& ads, std::string_view kind, std::string_view shop_id,
                      std::string_view date_from, std::string_view date_to);

}  // namespace tesmar::store
