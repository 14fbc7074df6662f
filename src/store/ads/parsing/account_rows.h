// The summary cards of a whole ad account. Their amounts are in yuan and they carry no date.
#pragma once

#include <optional>

#include "store/ads/parsing/row.h"

namespace tesmar::store {

// The `totalMetrics` card above a plan list.
std::optional<AdRow> qc_pmc_summary_row(const Json& body, const std::string& default_date,
                                        std::string_view name);

// The `Totals` card of a statistics query, which covers the query's whole window. Nothing without
// a spend.
std::optional<AdRow> qc_stat_totals_row(const Json& body);

}  // namespace tesmar::store
