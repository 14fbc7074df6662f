#pragma once

#include "store/ads/parsing/row.h"

namespace tesmar::store {

// One row for each material (an ad's video) of a material report. What the report says about the
// video follows the figures in `metrics`.
AdRows qc_material_rows(const Json& body, const std::string& default_date);

}  // namespace tesmar::store
