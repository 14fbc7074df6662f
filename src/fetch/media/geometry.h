// Whether a picture meets the ad platform's rules. An unknown size (0) breaks no floor.
#pragma once

#include "fetch/media/probe.h"
#include "fetch/settings.h"

namespace tesmar::fetch {

Dimensions display_dims(const VideoInfo& info);
bool is_10bit(const VideoInfo& info);

bool ratio_compliant(const Settings& settings, Dimensions dims);
bool below_qc_floor(const Settings& settings, Dimensions dims);
bool below_qc_landscape(const Settings& settings, Dimensions dims);

}  // namespace tesmar::fetch
