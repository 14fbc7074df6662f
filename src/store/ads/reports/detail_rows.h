#pragma once

#include "store/ads/ad_data.h"

namespace tesmar::store {

// Any text but the kind may be empty.
struct RowsQuery {
  std::string kind;
  std::string shop_id;
  std::string date_from;
  std::string date_to;
  std::string q;  // a part of the name or the id
  size_t limit = 200;
  std::string scope;
};

// For ad data, one row for each account, project, plan or material, highest spend first: as the
// platform last showed the window, else as its totals are stored, else summed from the days.
// For any other kind, the stored day rows, newest first.
JsonObject qc_rows(AdData& ads, const RowsQuery& query);

}  // namespace tesmar::store
