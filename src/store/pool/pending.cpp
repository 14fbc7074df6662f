#include "store/pool/pending.h"

#include "store/pool/products.h"

namespace tesmar::store {

JsonObject bar_pending_set(Database& db, const std::string& product_id, bool pending) {
  const std::string now = db.clock().time_text();
  Session sql(db);
  if (product_pool_status(sql, product_id) == "pooled") {
    return {{"ok", true}, {"pending", false}, {"inPool", false}, {"pooled", true}};
  }
  sql.execute("INSERT OR REPLACE INTO bar_flags(product_id, pending, updated_at) VALUES (?,?,?)",
              product_id, pending, now);
  int64_t evicted = 0;
  if (pending) {
    sql.execute(R"(
        UPDATE products SET status='pending', pending_added_at=?
        WHERE product_id=? AND status='staging')",
                now, product_id);
    evicted = pending_trim(sql, now);
  } else {
    sql.execute(R"(
        UPDATE products SET status='staging', pending_added_at=''
        WHERE product_id=? AND status='pending')",
                product_id);
  }
  const bool listed = product_pool_status(sql, product_id) == "pending";
  sql.commit();
  return {{"ok", true},
          {"pending", pending},
          {"inPool", listed},
          {"pooled", false},
          {"evicted", evicted}};
}

bool pending_out(Database& db, const std::string& product_id) {
  const double now = db.clock().now();
  Session sql(db);
  const int64_t moved = sql.execute(
      "UPDATE products SET status='staging', batch_date=? WHERE product_id=? AND status='pending'",
      format_time(now, DATE_FORMAT), product_id);
  clear_bar_flag(sql, product_id, format_time(now));
  sql.commit();
  return moved > 0;
}

int64_t pending_clear_all(Database& db) {
  const double now = db.clock().now();
  Session sql(db);
  const int64_t moved =
      sql.execute("UPDATE products SET status='staging', batch_date=? WHERE status='pending'",
                  format_time(now, DATE_FORMAT));
  sql.execute("UPDATE bar_flags SET pending=0, updated_at=? WHERE pending=1", format_time(now));
  sql.commit();
  return moved;
}

int64_t pending_trim(Connection& sql, const std::string& now) {
  const int64_t surplus =
      sql.value<int64_t>("SELECT COUNT(*) FROM products WHERE status='pending'").value_or(0) -
      PENDING_POOL_MAX;
  if (surplus <= 0) return 0;
  const auto oldest = sql.column<std::string>(
      "SELECT product_id FROM products WHERE status='pending' ORDER BY pending_added_at, rowid "
      "LIMIT ?",
      surplus);
  for (const std::string& product_id : oldest) {
    sql.execute("UPDATE products SET status='staging' WHERE product_id=?", product_id);
    clear_bar_flag(sql, product_id, now);
  }
  return surplus;
}

void clear_bar_flag(Connection& sql, const std::string& product_id, const std::string& now) {
  sql.execute("UPDATE bar_flags SET pending=0, updated_at=? WHERE product_id=?", now, product_id);
}

}  // namespace tesmar::store
