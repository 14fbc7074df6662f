#pragma once

#include "hub/route.h"
#include "store/ads/ad_data.h"

namespace tesmar::hub {

// The ad reports, the ad shops and the binding of plans to products.
Routes ad_routes(store::AdData& ads);

}  // namespace tesmar::hub
