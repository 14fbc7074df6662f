// Removing a plan's day rows, never without a record. The history keeps its copies.
#pragma once

#include <string>
#include <vector>

#include "store/database.h"

namespace tesmar::store {

struct PlanDay {
  std::string date;
  std::string plan_id;
  std::string plan_name;
};

// Deletes and records all of these rows, or none. `lane` says on what grounds.
void remove_plan_days(Connection& sql, std::string_view shop_id, std::string_view lane,
                      const std::vector<PlanDay>& days, std::string_view now);

// For a plan that the user deleted on the platform: its rows of every date. Returns their number.
int64_t qc_plan_delete_local(Database& db, std::string_view shop_id, std::string_view ad_id);

// The latest 200 records, newest first.
JsonArray qc_prune_log_list(Database& db);

}  // namespace tesmar::store
