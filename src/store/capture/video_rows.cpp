#include "store/capture/video_rows.h"

#include "store/capture/values.h"

namespace tesmar::store {

void upsert_video(Connection& sql, const std::string& product_id, const VideoRecord& video,
                  const CaptureTime& time) {
  sql.execute(R"(
      INSERT INTO videos(video_id, product_id, title, cover_url, author, published_at, play_url,
                         batch_date, added_at)
      VALUES (?,?,?,?,?,?,?,?,?)
      ON CONFLICT(video_id) DO UPDATE SET
        title=COALESCE(NULLIF(excluded.title, ''), title),
        cover_url=COALESCE(NULLIF(excluded.cover_url, ''), cover_url),
        author=COALESCE(NULLIF(excluded.author, ''), author),
        published_at=COALESCE(NULLIF(excluded.published_at, ''), published_at),
        play_url=COALESCE(NULLIF(excluded.play_url, ''), play_url),
        batch_date=excluded.batch_date)",
              video.video_id, product_id, video.title, video.cover, video.author,
              video.published_at, video.play_url, time.today, time.now);
}

bool upsert_pool_video(Connection& sql, const std::string& product_id, const VideoRecord& video,
                       const CaptureTime& time) {
  return sql.execute(R"(
      INSERT INTO pool_videos(video_id, product_id, title, play_url, added_at)
      SELECT ?1, ?2, ?3, ?4, ?5
      WHERE EXISTS (SELECT 1 FROM products WHERE product_id=?2 AND status='pooled')
        AND NOT EXISTS (SELECT 1 FROM deleted_videos WHERE video_id=?1)
      ON CONFLICT(video_id) DO UPDATE SET
        title=COALESCE(NULLIF(excluded.title, ''), title),
        play_url=COALESCE(NULLIF(excluded.play_url, ''), play_url))",
                     video.video_id, product_id, video.title, video.play_url, time.now) > 0;
}

void upsert_video_ref(Connection& sql, const std::string& product_id, const VideoRecord& video,
                      const std::string& window, const CaptureTime& time) {
  const std::string fp = video.fingerprint();
  sql.execute(R"(
      INSERT INTO video_refs(video_ref, product_id, title, cover, author, published_at, batch_date,
                             win, fp, created_at, updated_at)
      VALUES (?,?,?,?,?,?,?,?,?,?,?)
      ON CONFLICT(video_ref) DO UPDATE SET
        product_id=COALESCE(NULLIF(excluded.product_id, ''), product_id),
        title=COALESCE(NULLIF(excluded.title, ''), title),
        cover=COALESCE(NULLIF(excluded.cover, ''), cover),
        author=COALESCE(NULLIF(excluded.author, ''), author),
        published_at=COALESCE(NULLIF(excluded.published_at, ''), published_at),
        win=COALESCE(NULLIF(excluded.win, ''), win),
        fp=COALESCE(NULLIF(excluded.fp, ''), fp),
        batch_date=excluded.batch_date, updated_at=excluded.updated_at)",
              video.video_ref, product_id, video.title, video.cover, video.author,
              video.published_at, time.today, window, fp, time.now, time.now);
  if (fp.empty()) return;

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
}

}  // namespace tesmar::store
