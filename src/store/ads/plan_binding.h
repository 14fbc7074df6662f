// Ties an ad plan, known by its name, to one product of the selection side.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace tesmar::store {

// Binding a name again moves it, and keeps its status and its age.
JsonObject qc_plan_bind(Database& db, std::string_view product_id, std::string_view plan_name,
                        std::string_view shop_id, std::optional<double> breakeven_roi);

// The product's plans, newest first.
JsonObject qc_plan_info(Database& db, std::string_view product_id);

// Moves the products of these plans between "pooled" and "paused" by the plans' latest captured
// delivery status. One plan that is delivering outweighs any that are paused.
void qc_plan_pause_apply(Database& db, const std::vector<std::string>& plan_names);

}  // namespace tesmar::store
