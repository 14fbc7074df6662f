#pragma once

#include "store/ads/parsing/row.h"

namespace tesmar::store {

// The rows of a statistics query, whose entries each hold `Dimensions` and `Metrics`: a plan row
// for an entry with a plan and a day, an account row for one without a plan and for the `Totals`.
AdRows qc_dims_rows(const Json& body, const std::string& default_date);

}  // namespace tesmar::store
