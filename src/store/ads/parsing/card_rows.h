#pragma once

#include <optional>

#include "store/ads/parsing/row.h"

namespace tesmar::store {

// The core-metric cards of an analytics page, merged into one overview row in which the first
// value of a metric wins. Every card is also kept as "raw_" and its own name.
std::optional<AdRow> qc_card_rows(const Json& body, const std::string& default_date);

}  // namespace tesmar::store
