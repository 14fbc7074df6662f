#pragma once

#include "store/ads/parsing/row.h"

namespace tesmar::store {

// The statistics rows of a body of unknown layout, 600 at most. So that settings and dictionaries
// stay out, an object needs a metric and a date. It takes `default_date` only when its metrics are
// wrapped cells or, with `allow_ad_id`, when it names a plan.
AdRows find_qc_rows(const Json& body, const std::string& default_date, bool allow_ad_id);

}  // namespace tesmar::store
