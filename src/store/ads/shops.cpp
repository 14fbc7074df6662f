/*
 * Lists and edits the rows of qc_shops, which are keyed by shop_id. Each change runs in a Session
 * of its own and is committed before the function returns. Edits of a shop also stamp its
 * updated_at.
 */
#include "store/ads/shops.h"

namespace tesmar::store {

JsonArray qc_shops_list(Database& db) {
  Session sql(db);
  return sql
      .query(
          "SELECT shop_id,name,profile,aavid,added_at,updated_at FROM qc_shops ORDER BY added_at")
      .objects();
}

void qc_shops_upsert(Database& db, std::string_view shop_id, std::string_view name,
                     std::string_view profile) {
  // One reading serves both columns, so a new shop has equal times. For a shop already stored,
  // added_at and aavid stay as they were.
  const std::string now = db.clock().time_text();
  Session sql(db);
  sql.execute(R"(
      INSERT INTO qc_shops(shop_id,name,profile,added_at,updated_at) VALUES(?,?,?,?,?)
      ON CONFLICT(shop_id) DO UPDATE SET name=excluded.name, updated_at=excluded.updated_at,
        profile=CASE WHEN excluded.profile!='' THEN excluded.profile ELSE profile END)",
              shop_id, name, profile, now, now);
  sql.commit();
}

void qc_shops_rename(Database& db, std::string_view shop_id, std::string_view name) {
  Session sql(db);
  sql.execute("UPDATE qc_shops SET name=?, updated_at=? WHERE shop_id=?", name,
              db.clock().time_text(), shop_id);
  sql.commit();
}

void qc_shops_delete(Database& db, std::string_view shop_id) {
  Session sql(db);
  sql.execute("DELETE FROM qc_shops WHERE shop_id=?", shop_id);
  sql.commit();
}

void qc_shop_aavid_set(Database& db, std::string_view shop_id, std::string_view aavid) {
  // Trimmed before the test, so that an account of spaces counts as empty.
  const std::string account = trim(aavid);
  if (shop_id.empty() || account.empty()) return;
  Session sql(db);
  // The last condition keeps updated_at from moving when the same account is set again.
  sql.execute("UPDATE qc_shops SET aavid=?, updated_at=? WHERE shop_id=? AND aavid<>?", account,
              db.clock().time_text(), shop_id, account);
  sql.commit();
}

}  // namespace tesmar::store
