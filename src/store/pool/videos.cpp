#include "store/pool/videos.h"

#include <fmt/format.h>

#include "base/text.h"
#include "store/pool/products.h"

namespace tesmar::store {
namespace {

constexpr size_t TITLE_DIGITS = 6;

std::string default_title(const std::string& video_id) {
  return "视频 " + last_chars(video_id, TITLE_DIGITS);
}

// A download under way is forgotten: no job would ever finish it after a restore.
bool move_to_bin(Connection& sql, const std::string& product_id, const std::string& video_id,
                 const std::string& now) {
  static const std::string upsert =
      fmt::format(R"(
      INSERT INTO deleted_videos(video_id, product_id, title, deleted_at, play_url, cover,
                                 file_path, kavri_status)
      SELECT p.video_id, p.product_id, p.title, ?, p.play_url, COALESCE(v.cover_url, ''),
             p.file_path, IIF(p.kavri_status IN ('排队中', '处理中'), '', p.kavri_status)
      FROM pool_videos p LEFT JOIN videos v ON v.video_id=p.video_id
      WHERE p.product_id=? AND p.video_id=?
      ON CONFLICT(video_id) DO UPDATE SET
        deleted_at=MAX(deleted_at, excluded.deleted_at), product_id=excluded.product_id,
        {}, kavri_status=excluded.kavri_status)",
                  keep_unless_empty({"title", "play_url", "cover", "file_path"}));
  sql.execute(upsert, now, product_id, video_id);
  return sql.execute("DELETE FROM pool_videos WHERE product_id=? AND video_id=?", product_id,
                     video_id) > 0;
}

}  // namespace

std::optional<std::string> binned_at(Connection& sql, const std::string& video_id) {
  return sql.value<std::string>("SELECT deleted_at FROM deleted_videos WHERE video_id=?", video_id);
}

bool add_video(Connection& sql, const std::string& product_id, const std::string& video_id,
               const std::string& title, const std::string& play_url, const std::string& now) {
  return sql.execute(R"(
      INSERT OR IGNORE INTO pool_videos(video_id, product_id, title, play_url, added_at)
      VALUES (?,?,?,?,?))",
                     video_id, product_id, title, play_url, now) > 0;
}

std::optional<std::string> video_status(Database& db, const std::string& video_id) {
  Session sql(db);
  return sql.value<std::string>("SELECT kavri_status FROM pool_videos WHERE video_id=?", video_id);
}

ManualAdd video_add_manual(Database& db, const std::string& product_id, const std::string& video_id,
                           const std::string& title) {
  const std::string now = db.clock().time_text();
  Session sql(db);
  if (auto deleted_at = binned_at(sql, video_id)) return {.deleted_at = std::move(deleted_at)};
  const bool added = add_video(sql, product_id, video_id,
                               title.empty() ? default_title(video_id) : title, "", now);
  sql.commit();
  return {.added = added};
}

void pool_product_sync_video(Database& db, const std::string& product_id,
                             const std::string& video_id, const std::string& title,
                             const std::string& play_url) {
  const std::string now = db.clock().time_text();
  Session sql(db);
  if (product_pool_status(sql, product_id) != "pooled" || binned_at(sql, video_id)) return;
  add_video(sql, product_id, video_id, title, play_url, now);
  sql.commit();
}

void video_note(Database& db, const std::string& product_id, const std::string& video_id,
                const std::string& note) {
  Session sql(db);
  sql.execute("UPDATE pool_videos SET note=? WHERE product_id=? AND video_id=?", note, product_id,
              video_id);
  sql.commit();
}

bool video_delete(Database& db, const std::string& product_id, const std::string& video_id) {
  return video_delete_many(db, product_id, {video_id}) > 0;
}

int64_t video_delete_many(Database& db, const std::string& product_id,
                          const std::vector<std::string>& video_ids) {
  const std::string now = db.clock().time_text();
  int64_t moved = 0;
  Session sql(db);
  for (const std::string& video_id : video_ids) {
    if (move_to_bin(sql, product_id, video_id, now)) ++moved;
  }
  // A change of the product, so that alignment carries the deletion to peers that missed its push.
  if (moved > 0) {
    sql.execute("UPDATE products SET updated_at=? WHERE product_id=?", now, product_id);
  }
  sql.commit();
  return moved;
}

JsonArray videos_deleted(Database& db, const std::string& product_id) {
  JsonArray entries;
  Session sql(db);
  for (const Row& row : sql.query(R"(
      SELECT video_id, product_id, title, deleted_at, deleted_by, play_url, cover, file_path,
             kavri_status
      FROM deleted_videos WHERE product_id=? ORDER BY deleted_at DESC)",
                                  product_id)) {
    JsonObject entry = row.object();
    entry.set("has_file", is_file(entry["file_path"].as_text()));
    entries.emplace_back(std::move(entry));
  }
  return entries;
}

std::string restored_at(Connection& sql, const std::string& video_id) {
  return sql.value<std::string>("SELECT restored_at FROM video_restores WHERE video_id=?", video_id)
      .value_or("");
}

Restore video_restore(Database& db, const std::string& product_id, const std::string& video_id) {
  const std::string now = db.clock().time_text();
  Session sql(db);
  if (product_pool_status(sql, product_id) != "pooled") return Restore::product_not_pooled;
  sql.execute(R"(
      INSERT OR IGNORE INTO pool_videos(video_id, product_id, title, play_url, kavri_status,
                                        file_path, added_at)
      SELECT video_id, product_id, COALESCE(NULLIF(title, ''), ?), play_url, kavri_status,
             file_path, ?
      FROM deleted_videos WHERE product_id=? AND video_id=?)",
              default_title(video_id), now, product_id, video_id);
  if (sql.execute("DELETE FROM deleted_videos WHERE product_id=? AND video_id=?", product_id,
                  video_id) == 0) {
    return Restore::not_in_bin;
  }
  sql.execute(R"(
      INSERT INTO video_restores(video_id, restored_at) VALUES (?,?)
      ON CONFLICT(video_id) DO UPDATE SET restored_at=MAX(restored_at, excluded.restored_at))",
              video_id, now);
  sql.commit();
  return Restore::done;
}

}  // namespace tesmar::store
