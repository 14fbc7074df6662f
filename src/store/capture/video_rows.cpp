#include "store/capture/video_rows.h"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "store/capture/ledger.h"
#include "store/capture/values.h"

namespace tesmar::store {

void upsert_video(Connection& sql, const std::string& product_id, const VideoRecord& video,
                  const CaptureTime& time) {
  static const std::string upsert =
      fmt::format(R"(
      INSERT INTO videos(video_id, product_id, title, cover_url, author, published_at, play_url,
                         batch_date, added_at)
      VALUES (?,?,?,?,?,?,?,?,?)
      ON CONFLICT(video_id) DO UPDATE SET {}, batch_date=excluded.batch_date)",
                  keep_unless_empty({"title", "cover_url", "author", "published_at", "play_url"}));
  sql.execute(upsert, video.video_id, product_id, video.title, video.cover, video.author,
              video.published_at, video.play_url, time.today, time.now);
}

bool upsert_pool_video(Connection& sql, const std::string& product_id, const VideoRecord& video,
                       const CaptureTime& time) {
  static const std::string upsert = fmt::format(R"(
      INSERT INTO pool_videos(video_id, product_id, title, play_url, added_at)
      SELECT ?1, ?2, ?3, ?4, ?5
      WHERE EXISTS (SELECT 1 FROM products WHERE product_id=?2 AND status='pooled')
        AND NOT EXISTS (SELECT 1 FROM deleted_videos WHERE video_id=?1)
      ON CONFLICT(video_id) DO UPDATE SET {})",
                                                keep_unless_empty({"title", "play_url"}));
  return sql.execute(upsert, video.video_id, product_id, video.title, video.play_url, time.now) > 0;
}

namespace {

// What a lookup found for a reference, with what the listings showed of its video.
constexpr const char* STORED_REF = "video_id, title, cover, author, published_at, play_url";

VideoRecord stored_ref(const Row& row, const std::string& ref) {
  return {.video_id = row.text(0),
          .video_ref = ref,
          .title = row.text(1),
          .cover = row.text(2),
          .author = row.text(3),
          .published_at = row.text(4),
          .play_url = row.text(5)};
}

std::optional<VideoRecord> write_video_ref(Connection& sql, const std::string& product_id,
                                           const VideoRecord& video, const std::string& fp,
                                           const std::string& window, const CaptureTime& time) {
  static const std::string upsert = fmt::format(
      R"(
      INSERT INTO video_refs(video_ref, product_id, title, cover, author, published_at, batch_date,
                             win, fp, created_at, updated_at)
      VALUES (?,?,?,?,?,?,?,?,?,?,?)
      ON CONFLICT(video_ref) DO UPDATE SET
        {}, batch_date=excluded.batch_date, updated_at=excluded.updated_at
      RETURNING {})",
      keep_unless_empty({"product_id", "title", "cover", "author", "published_at", "win", "fp"}),
      STORED_REF);
  Rows rows = sql.query(upsert, video.video_ref, product_id, video.title, video.cover, video.author,
                        video.published_at, time.today, window, fp, time.now, time.now);
  const Row* row = rows.next();
  if (!row) return std::nullopt;
  return stored_ref(*row, video.video_ref);
}

// A looked-up video joins the product that its reference names, as the lookup itself does once
// the product is stored.
void join_product(Connection& sql, const std::string& product_id, const VideoRecord& found,
                  const CaptureTime& time) {
  upsert_video(sql, product_id, found, time);
  upsert_pool_video(sql, product_id, found, time);
}

}  // namespace

bool upsert_video_ref(Connection& sql, const std::string& product_id, const VideoRecord& video,
                      const std::string& window, const CaptureTime& time) {
  const std::string fp = video.fingerprint();
  const std::optional<VideoRecord> stored =
      write_video_ref(sql, product_id, video, fp, window, time);
  // The page looked the reference up before this listing came.
  const bool looked_up = stored && !stored->video_id.empty();
  const bool joined = looked_up && !product_id.empty() &&
                      sql.exists("SELECT 1 FROM products WHERE product_id=?", product_id);
  if (joined) join_product(sql, product_id, *stored, time);
  if (fp.empty()) return joined;

  // With a fingerprint, none of these texts is empty.
  sql.execute(R"(
      INSERT INTO fp_ledger(fp, title, author, published_at, cover_token, source, created_at,
                            updated_at)
      VALUES (?,?,?,?,?,'listen',?,?)
      ON CONFLICT(fp) DO UPDATE SET
        title=excluded.title, author=excluded.author, published_at=excluded.published_at,
        cover_token=excluded.cover_token, updated_at=excluded.updated_at)",
              fp, video.title, video.author, video.published_at, cover_token(video.cover), time.now,
              time.now);
  // The lookup could not give the fingerprint that the listing now does: it is learnt as if the
  // lookup had come after, once.
  if (looked_up && !sql.exists("SELECT 1 FROM fp_ledger WHERE fp=? AND video_id!=''", fp)) {
    VideoRecord found = video;
    found.video_id = stored->video_id;
    found.play_url = stored->play_url;
    fp_ledger_learn(sql, fp, found, LearntFrom::exchange, time.now);
    fp_resolve_twins(sql, found, fp, time.now);
  }
  return joined;
}

int64_t join_looked_up_videos(Connection& sql, const std::string& product_id,
                              const CaptureTime& time) {
  static const std::string select = fmt::format(R"(
      SELECT {}, video_ref, EXISTS (SELECT 1 FROM videos v WHERE v.video_id=r.video_id)
      FROM video_refs r WHERE product_id=? AND video_id!='')",
                                                STORED_REF);
  std::vector<VideoRecord> found;
  int64_t added = 0;
  for (const Row& row : sql.query(select, product_id)) {
    found.push_back(stored_ref(row, row.text(6)));
    // A video that the listing itself brought, or that another product holds, is no new one.
    if (row.integer(7) == 0) ++added;
  }
  for (const VideoRecord& video : found) join_product(sql, product_id, video, time);
  return added;
}

}  // namespace tesmar::store
