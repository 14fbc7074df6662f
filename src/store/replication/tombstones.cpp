/*
 * Stores one removal record per product in pool_tombstones and serves it to the merge rules and to
 * peers. Functions that take a Connection work inside the caller's transaction and leave the
 * commit to it, while those that take a Database open their own session. Times are compared as
 * text, so they must share one sortable format.
 */
#include "store/replication/tombstones.h"

#include "base/text.h"
#include "store/capture/values.h"

namespace tesmar::store {

void pool_tombstone_add(Connection& sql, std::string_view product_id, std::string_view removed_at,
                        std::string_view by) {
  const std::string id = clean_id(product_id);
  if (id.empty()) return;
  // On an equal time the existing record stays, with its remover; applying the same tombstone
  // again therefore changes nothing.
  sql.execute(R"(
      INSERT INTO pool_tombstones(product_id, removed_at, removed_by) VALUES (?,?,?)
      ON CONFLICT(product_id) DO UPDATE
        SET removed_at=excluded.removed_at, removed_by=excluded.removed_by
        WHERE excluded.removed_at>removed_at)",
              id, trim(removed_at), trim(by));
}

void pool_tombstone_add(Database& db, const std::vector<std::string>& product_ids,
                        std::string_view removed_at, std::string_view by) {
  std::vector<std::string> ids;
  for (const std::string& product_id : product_ids) {
    if (std::string id = clean_id(product_id); !id.empty()) ids.push_back(std::move(id));
  }
  if (ids.empty()) return;
  // The time is settled once, before the loop, so that all products of the call share it.
  std::string time = trim(removed_at);
  if (time.empty()) time = db.clock().time_text();
  Session sql(db);
  for (const std::string& id : ids) pool_tombstone_add(sql, id, time, by);
  sql.commit();
}

void pool_tombstone_clear(Connection& sql, std::string_view product_id) {
  sql.execute("DELETE FROM pool_tombstones WHERE product_id=?", clean_id(product_id));
}

std::string pool_tombstone_get(Connection& sql, std::string_view product_id) {
  const auto time = sql.value<std::string>(
      "SELECT removed_at FROM pool_tombstones WHERE product_id=?", clean_id(product_id));
  return time.value_or("");
}

std::string pool_tombstone_get(Database& db, std::string_view product_id) {
  Session sql(db);
  return pool_tombstone_get(sql, product_id);
}

std::string pool_tombstone_watermark(Database& db) {
  Session sql(db);
  // MAX over an empty table gives one row holding NULL rather than no row.
  return sql.value<std::string>("SELECT MAX(removed_at) FROM pool_tombstones").value_or("");
}

JsonArray pool_tombstones_since(Database& db, std::string_view since, std::string_view after,
                                int64_t limit) {
  Session sql(db);
  // Comparing the pair lets a page end between removals of the same time. After the cursor (10:00,
  // B), a record (10:00, C) still follows and (10:00, A) does not. With an empty `after`, records
  // at exactly `since` are included.
  Rows page = sql.query(R"(
      SELECT product_id AS productId, removed_at AS removedAt, removed_by AS "by"
      FROM pool_tombstones WHERE (removed_at, product_id)>(?, ?)
      ORDER BY removed_at, product_id LIMIT ?)",
                        trim(since), trim(after), limit);
  return page.objects();
}

}  // namespace tesmar::store
