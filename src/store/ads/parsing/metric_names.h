// From the pages' many names for a metric to its one canonical name.
#pragma once

#include <string_view>
#include <vector>

#include "base/json.h"

namespace tesmar::store {

struct MetricKeys {
  std::string_view name;
  std::vector<std::string_view> aliases;  // in lower case; the first that holds a number counts
};

// The plain names of the older interfaces and the analytics pages.
const std::vector<MetricKeys>& qc_metric_keys();

// For the compound keys of the newer interfaces, such as "totalPrepayAndPayOrderRoi2". Empty for a
// key that names no metric, or a rate, subsidy or other basis that must not pass for one.
std::string_view qc_fuzzy_canon(std::string_view key);

// The cells under their canonical names; for each name, the first that holds a number.
JsonObject canonical_metrics(const JsonObject& cells,
                             std::string_view (*name_of)(std::string_view) = qc_fuzzy_canon);

}  // namespace tesmar::store
