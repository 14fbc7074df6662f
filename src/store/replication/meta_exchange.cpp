/*
 * Exchanges product metadata with peers apart from the products themselves. The export joins
 * product_meta to pooled products, while the import sorts a peer's items into four counts and
 * writes the acceptable ones through MetaValues, stamped with this hub's time. One session spans
 * the whole import and commits once after the last item.
 */
#include "store/replication/meta_exchange.h"

#include "base/loose.h"
#include "base/text.h"
#include "store/capture/values.h"
#include "store/pool/products.h"
#include "store/replication/meta_values.h"

namespace tesmar::store {
namespace {

void overwrite(Connection& sql, const std::string& id, const Json& item, std::string_view now,
               std::string_view remote_from) {
  // The stored row is read first because the write replaces every figure, so a null in the item
  // would otherwise erase a known value.
  const auto row = sql.object("SELECT * FROM product_meta WHERE product_id=?", id);
  const MetaValues stored = MetaValues::stored(row.value_or(JsonObject()));
  MetaValues::received(item).or_figures_of(stored).write(sql, id, now);
  // This has to follow the write, which creates the row when the product had none; an UPDATE
  // before it would match nothing.
  sql.execute("UPDATE product_meta SET remote_from=? WHERE product_id=?", trim(remote_from), id);
}

}  // namespace

JsonArray pool_meta_export(Database& db, const std::set<std::string>& product_ids) {
  const std::string all = R"(
      SELECT product_id, source_url, note, breakeven_roi, roi_price, roi_cost, roi_ship, roi_ins,
             roi_point, roi_ret, roi_loss
      FROM product_meta JOIN products USING (product_id) WHERE status='pooled')";
  Session sql(db);
  if (product_ids.empty()) return sql.query(all).objects();

  // The condition can simply be appended because the query ends in its WHERE clause. A named
  // product that is not pooled or has no metadata yields no item.
  const std::string one = all + " AND product_id=?";
  JsonArray items;
  for (const std::string& id : product_ids) {
    if (auto item = sql.object(one, id)) items.emplace_back(std::move(*item));
  }
  return items;
}

JsonObject MetaCounts::after(JsonObject fields) const {
  fields.update({{"applied", applied},
                 {"skipped", skipped},
                 {"missing", missing},
                 {"notPooled", not_pooled}});
  return fields;
}

MetaCounts pool_meta_apply_remote(Database& db, const JsonArray& items,
                                  std::string_view remote_from) {
  const std::string now = db.clock().time_text();
  MetaCounts counts;
  Session sql(db);
  for (const Json& item : items) {
    const std::string id = clean_id(first_truthy(item["product_id"], item["productId"]));
    const std::string status = product_pool_status(sql, id);
    // The id is tested before the status, so an unusable id counts as skipped whatever the lookup
    // returned.
    if (id.empty()) {
      ++counts.skipped;
    } else if (status.empty()) {
      ++counts.missing;
    } else if (status != "pooled") {
      ++counts.not_pooled;
    } else {
      overwrite(sql, id, item, now, remote_from);
      ++counts.applied;
    }
  }
  sql.commit();
  return counts;
}

}  // namespace tesmar::store
