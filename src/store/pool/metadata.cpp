#include "store/pool/metadata.h"

namespace tesmar::store {
namespace {

// `assignments` has a "?" for each value.
template <class... Values>
void edit(Database& db, const std::string& product_id, const std::string& assignments,
          const Values&... values) {
  const std::string now = db.clock().time_text();
  Session sql(db);
  sql.execute("INSERT OR IGNORE INTO product_meta(product_id) VALUES (?)", product_id);
  sql.execute("UPDATE product_meta SET " + assignments + ", updated_at=? WHERE product_id=?",
              values..., now, product_id);
  sql.commit();
}

}  // namespace

void set_source_url(Database& db, const std::string& product_id, const std::string& url) {
  edit(db, product_id, "source_url=?", url);
}

void roi_save(Database& db, const std::string& product_id, const RoiFigures& roi) {
  edit(db, product_id,
       "roi_price=?, roi_cost=?, roi_ship=?, roi_ins=?, roi_point=?, roi_ret=?, roi_loss=?, "
       "breakeven_roi=?",
       roi.price, roi.cost, roi.ship, roi.ins, roi.point, roi.ret, roi.loss, roi.breakeven_roi);
}

void roi_set_breakeven(Database& db, const std::string& product_id, std::optional<double> roi) {
  edit(db, product_id, "breakeven_roi=?", roi);
}

void product_note(Database& db, const std::string& product_id, const std::string& note) {
  edit(db, product_id, "note=?", note);
}

std::string product_note_get(Database& db, const std::string& product_id) {
  Session sql(db);
  return sql.value<std::string>("SELECT note FROM product_meta WHERE product_id=?", product_id)
      .value_or("");
}

}  // namespace tesmar::store
