#include "store/pool/overlay.h"

namespace tesmar::store {

JsonObject check_states(Database& db, const std::vector<std::string>& ids,
                        std::optional<double> before_ts) {
  std::optional<std::string> boundary;
  if (before_ts && *before_ts != 0) boundary = format_time(*before_ts);

  JsonObject states;
  states.reserve(ids.size());
  Session sql(db);
  for (const std::string& id : ids) {
    // Always one row. The bar's flag speaks only for a product that is not stored yet.
    for (const Row& row : sql.query(R"(
        SELECT p.product_id IS NOT NULL AND (?2 IS NULL OR p.created_at<?2), m.source_url!='',
               p.status='pooled', m.breakeven_roi,
               COALESCE(p.status='pending', (SELECT pending FROM bar_flags WHERE product_id=?1)),
               m.note!=''
        FROM (SELECT 1) LEFT JOIN products p ON p.product_id=?1
                        LEFT JOIN product_meta m ON m.product_id=?1)",
                                    id, boundary)) {
      const auto flag = [&](int column) { return row.integer(column) != 0; };
      states.set(id, JsonObject{{"seen", flag(0)},
                                {"hasSource", flag(1)},
                                {"pooled", flag(2)},
                                {"roi", row.json(3)},
                                {"pending", flag(4)},
                                {"note", flag(5)}});
    }
  }
  return states;
}

}  // namespace tesmar::store
