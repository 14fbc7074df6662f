#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace tesmar::store {

// The selection bar's marks: for each id {seen, hasSource, pooled, roi, pending, note}. A page's
// products are stored as soon as it opens, so only those stored before `before_ts` count as seen;
// without it, or with 0, every stored product does.
JsonObject check_states(Database& db, const std::vector<std::string>& ids,
                        std::optional<double> before_ts = std::nullopt);

}  // namespace tesmar::store
