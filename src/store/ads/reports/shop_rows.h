#pragma once

#include "store/database.h"

namespace tesmar::store {

// One row for each shop that is registered or has ad data in the window: its totals and its
// balance, highest spend first.
JsonObject qc_shop_rows(Database& db, std::string_view date_from, std::string_view date_to);

}  // namespace tesmar::store
