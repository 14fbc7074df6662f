// The audit trail of what the pages changed, or tried to change, on the ad platform.
#pragma once

#include <string>

#include "store/database.h"

namespace tesmar::store {

struct AdWrite {
  std::string shop_id;
  std::string ad_id;
  std::string action;
  int64_t opt_type = 0;
  std::string result;  // "refused" is logged but counts as no write
  std::string detail;
};

void qc_write_add(Database& db, const AdWrite& write);

// `today` (a count), `quota` (shown, never enforced) and `secsSinceLast` (-1 without a write).
JsonObject qc_write_state(Database& db, std::string_view shop_id);

}  // namespace tesmar::store
