#include "store/ads/ingestion/listened_videos.h"

#include <algorithm>

#include "base/loose.h"
#include "store/ads/words.h"

namespace tesmar::store {
namespace {

constexpr size_t MAX_SEEN_BODIES = 500;
constexpr size_t MAX_STORED_VIDEOS = 200;

}  // namespace

bool SeenBodies::add(const std::string& hash) {
  const std::scoped_lock lock(mutex_);
  const bool is_new = hashes_.insert(hash).second;
  if (hashes_.size() > MAX_SEEN_BODIES) hashes_.clear();
  return is_new;
}

void SeenBodies::forget(const std::string& hash) {
  const std::scoped_lock lock(mutex_);
  hashes_.erase(hash);
}

void qc_store_videos(Connection& sql, const std::vector<ListenedVideo>& videos,
                     std::string_view shop_id, std::string_view now) {
  for (size_t i = 0; i < std::min(videos.size(), MAX_STORED_VIDEOS); ++i) {
    const ListenedVideo& video = videos[i];
    sql.execute(R"(
        INSERT INTO qc_listen_videos(video_id,aweme_id,title,image_url,duration,product_id,shop_id,
                                     seen_at,updated_at)
        VALUES(?,?,?,?,?,?,?,?,?)
        ON CONFLICT(video_id) DO UPDATE SET title=excluded.title, aweme_id=excluded.aweme_id,
          image_url=excluded.image_url, duration=excluded.duration, product_id=excluded.product_id,
          shop_id=excluded.shop_id, updated_at=excluded.updated_at)",
                video.video_id, video.aweme_id, video.title, video.image_url, video.duration,
                video.product_id, shop_id, now, now);
  }
}

int64_t ingest_listen_videos(Database& db, SeenBodies& seen, const JsonObject& payload,
                             const std::string& body_hash) {
  const std::string url = member_text(payload, "url");
  if (payload["body"].is_null() || !contains(to_lower(url), ANALYTICS_HOST)) return 0;
  if (!seen.add(body_hash)) return 0;
  const std::vector<ListenedVideo> videos = qc_video_rows(payload["body"], url);
  if (videos.empty()) return 0;
  try {
    Session sql(db);
    qc_store_videos(sql, videos, text_or_empty(payload["shopId"]), db.clock().time_text());
    sql.commit();
  } catch (const std::exception&) {
    seen.forget(body_hash);  // so that sending it again helps
    throw;
  }
  return std::ssize(videos);
}

}  // namespace tesmar::store
