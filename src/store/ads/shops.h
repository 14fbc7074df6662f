// The user's ad shops. Ad data is stored whether or not its shop is registered, and outlives it.
#pragma once

#include <string_view>

#include "store/database.h"

namespace tesmar::store {

// Oldest first.
JsonArray qc_shops_list(Database& db);
// An empty profile keeps the stored one.
void qc_shops_upsert(Database& db, std::string_view shop_id, std::string_view name,
                     std::string_view profile);

// These do nothing for a shop that is not registered.
void qc_shops_rename(Database& db, std::string_view shop_id, std::string_view name);
void qc_shops_delete(Database& db, std::string_view shop_id);
// The shop's account on the ad platform, for links into it. A blank one changes nothing.
void qc_shop_aavid_set(Database& db, std::string_view shop_id, std::string_view aavid);

}  // namespace tesmar::store
