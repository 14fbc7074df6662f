/*
 * Records on pool_videos what a peer supplies for a finished video, either a file path or a remote
 * URL. Both updates test in their WHERE clause whether a file is already there, so no separate
 * read is needed. Files are committed here, whereas links are written on the caller's connection
 * and left for it to commit.
 */
#include "store/replication/peer_files.h"

#include "base/loose.h"
#include "base/text.h"
#include "store/capture/values.h"

namespace tesmar::store {

// SQLite evaluates the right-hand sides against the old row, so the verdict test sees the status
// before this update. A done video with verdict A keeps it when B arrives, while one not yet done
// takes B; a blank verdict changes nothing.
bool pool_receive_file(Database& db, std::string_view video_id, std::string_view file_path,
                       std::string_view verdict, std::string_view batch) {
  Session sql(db);
  // The product's record travels ahead of its files, so the video is usually done already.
  const int64_t changed = sql.execute(R"(
      UPDATE pool_videos SET kavri_status='完成', file_path=?1, kavri_batch=?2,
        verdict=iif(?3='' OR (kavri_status='完成' AND verdict!=''), verdict, ?3)
      WHERE video_id=?4 AND (kavri_status!='完成' OR file_path=''))",
                                      file_path, batch, trim(verdict), video_id);
  sql.commit();
  return changed > 0;
}

bool is_file_of_another_video(Database& db, std::string_view file_path, std::string_view video_id) {
  Session sql(db);
  return sql.exists(R"(
      SELECT 1 FROM pool_videos WHERE file_path=?1 AND video_id!=?2
      UNION ALL SELECT 1 FROM deleted_videos WHERE file_path=?1 AND video_id!=?2)",
                    file_path, video_id);
}

void pool_receive_file_links(Connection& sql, const JsonArray& links,
                             const std::string& product_id) {
  for (const Json& link : links) {
    const std::string video_id = clean_id(first_truthy(link["videoId"], link["video_id"]));
    const std::string url = trimmed_text(link["url"]);
    if (video_id.empty() || url.empty()) continue;
    // An empty product id matches a video of whichever product; otherwise the video must belong to
    // that product.
    sql.execute(R"(
        UPDATE pool_videos SET remote_url=?1
        WHERE video_id=?2 AND kavri_status='完成' AND file_path='' AND ?3 IN ('', product_id))",
                url, video_id,
                truthy(link["productId"]) ? clean_id(link["productId"]) : product_id);
  }
}

}  // namespace tesmar::store
