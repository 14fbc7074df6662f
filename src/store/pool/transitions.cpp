#include "store/pool/transitions.h"

#include "store/pool/pending.h"
#include "store/pool/products.h"
#include "store/replication/tombstones.h"

namespace tesmar::store {
namespace {

bool enter_pool(Connection& sql, const std::string& product_id, const std::string& now) {
  if (product_pool_status(sql, product_id) == "ignored") return false;
  sql.execute("DELETE FROM ignore_list WHERE product_id=?", product_id);
  const int64_t moved = sql.execute(R"(
      UPDATE products
      SET status='pooled', pool_added_at=?, updated_at=?, pool_from_group='', pending_added_at=''
      WHERE product_id=? AND status IN ('staging', 'pending', 'paused'))",
                                    now, now, product_id);
  if (moved == 0) return false;
  clear_bar_flag(sql, product_id, now);
  pool_tombstone_clear(sql, product_id);
  return true;
}

// Returns the product's title when it is pooled in the end.
std::optional<std::string> enter_pool_with_videos(Database& db, const std::string& product_id) {
  const std::string now = db.clock().time_text();
  Session sql(db);
  enter_pool(sql, product_id, now);
  std::optional<std::string> title;
  if (product_pool_status(sql, product_id) == "pooled") {
    title = product_title(sql, product_id);
    sql.execute(R"(
        INSERT OR IGNORE INTO pool_videos(video_id, product_id, title, play_url, added_at)
        SELECT video_id, product_id, title, play_url, ? FROM videos
        WHERE product_id=? AND video_id NOT IN (SELECT video_id FROM deleted_videos))",
                now, product_id);
  }
  sql.commit();
  return title;
}

}  // namespace

bool pool_add(Database& db, const std::string& product_id) {
  const std::string now = db.clock().time_text();
  Session sql(db);
  const bool moved = enter_pool(sql, product_id, now);
  sql.commit();
  return moved;
}

bool pool_add_full(Database& db, const PoolFolders& folders, const std::string& product_id) {
  const std::optional<std::string> title = enter_pool_with_videos(db, product_id);
  if (title) folders.ensure_pool_dir(product_id, *title);
  return title.has_value();
}

bool pool_out(Database& db, const std::string& product_id) {
  Session sql(db);
  const int64_t moved = sql.execute(R"(
      UPDATE products SET status='staging', pool_from_group='', pending_added_at=''
      WHERE product_id=? AND status='pooled')",
                                    product_id);
  if (moved == 0) return false;
  pool_tombstone_add(sql, product_id, db.clock().time_text());
  sql.commit();
  return true;
}

void ignore_add(Database& db, const std::string& product_id, const std::string& reason) {
  const std::string now = db.clock().time_text();
  Session sql(db);
  sql.execute("INSERT OR REPLACE INTO ignore_list(product_id, reason, ignored_at) VALUES (?,?,?)",
              product_id, reason, now);
  sql.execute("UPDATE products SET status='ignored' WHERE product_id=?", product_id);
  clear_bar_flag(sql, product_id, now);
  sql.commit();
}

int64_t staging_clear(Database& db) {
  Session sql(db);
  sql.execute(R"(
      DELETE FROM videos
      WHERE product_id IN (SELECT product_id FROM products WHERE status='staging'))");
  const int64_t deleted = sql.execute("DELETE FROM products WHERE status='staging'");
  sql.commit();
  return deleted;
}

}  // namespace tesmar::store
