/*
 * Stores the result of one lookup: the reference comes from the request body, the video's id and
 * address from the answer. What an earlier listing held is added first, then the lookup is
 * recorded in video_refs. With both an id and a fingerprint, the pair also goes to the ledger and
 * to other references with that fingerprint. Video and pool rows are written only for a product
 * that is already stored. All of it is one Session with one commit.
 */
#include "store/capture/entity_ref.h"

#include "base/loose.h"
#include "base/result.h"
#include "base/text.h"
#include "store/capture/ledger.h"
#include "store/capture/values.h"
#include "store/capture/video_rows.h"
#include "store/sent_request.h"

namespace tesmar::store {
namespace {

constexpr size_t SHOWN_REF_CHARS = 16;

std::string requested_ref(const Json& sent) {
  const Json request = sent_request(sent);
  return request.is_object() ? captured_text(request["ref"]) : "";
}

// Adds what an earlier capture showed of the video, and returns the product that it was listed for.
std::string recall_listing(Connection& sql, VideoRecord& video) {
  Rows rows = sql.query(
      "SELECT product_id, title, cover, author, published_at FROM video_refs WHERE video_ref=?",
      video.video_ref);
  const Row* row = rows.next();
  if (!row) return "";
  video.title = row->text(1);
  video.cover = row->text(2);
  video.author = row->text(3);
  video.published_at = row->text(4);
  return row->text(0);
}

// A lookup that found nothing, as when the quota is spent, leaves an earlier result in place, and
// one without an address keeps the address of the same video.
void record_lookup(Connection& sql, const VideoRecord& video, const std::string& fp,
                   const CaptureTime& time) {
  // The right-hand sides see the row as it was, so the test for play_url uses the old video_id.
  // With a new id V1 and no address, the stored address stays if the old id was empty or V1, but
  // is cleared if it was V2, since it belongs to another video. The exchange time moves even when
  // nothing was found.
  sql.execute(R"(
      INSERT INTO video_refs(video_ref, video_id, play_url, fp, batch_date, exchanged_at,
                             created_at, updated_at)
      VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?6)
      ON CONFLICT(video_ref) DO UPDATE SET
        video_id=IIF(?2='', video_id, ?2),
        play_url=IIF(?2='' OR (?3='' AND video_id IN ('', ?2)), play_url, ?3),
        fp=IIF(?4='', fp, ?4), exchanged_at=?6, updated_at=?6)",
              video.video_ref, video.video_id, video.play_url, fp, time.today, time.now);
}

// True when the video is new to the pool.
bool store_video(Connection& sql, const std::string& product_id, const VideoRecord& video,
                 const CaptureTime& time) {
  upsert_video(sql, product_id, video, time);
  // Has to be asked before upsert_pool_video, after which the row could be the one just written.
  const bool held = sql.exists("SELECT 1 FROM pool_videos WHERE video_id=?", video.video_id);
  // The upsert stands first in the condition so that it also runs for a video already held.
  return upsert_pool_video(sql, product_id, video, time) && !held;
}

}  // namespace

JsonObject ingest_entity_ref(Database& db, const JsonObject& report) {
  const CaptureTime time(db.clock());
  const Json& found = report["body"]["entity"]["video"];
  VideoRecord video{.video_id = clean_id(found["video_id"]),
                    .video_ref = requested_ref(report["reqBody"]),
                    .play_url = captured_text(found["play_url"])};
  // Refused before the Session opens, so nothing is written.
  if (video.video_ref.empty()) return json_error("请求体缺 ref（钩子未捕获请求体）");

  Session sql(db);
  // Must precede fingerprint() and the ledger, which work on the record that this completes.
  const std::string product_id = recall_listing(sql, video);
  const std::string fp = video.fingerprint();
  record_lookup(sql, video, fp, time);
  if (!video.video_id.empty() && !fp.empty()) {
    // This reference already got its id in record_lookup, so fp_resolve_twins changes only the
    // others.
    fp_ledger_learn(sql, fp, video, LearntFrom::exchange, time.now);
    fp_resolve_twins(sql, video, fp, time.now);
  }
  const bool has_product = !video.video_id.empty() && !product_id.empty() &&
                           sql.exists("SELECT 1 FROM products WHERE product_id=?", product_id);
  const bool pool_added = has_product && store_video(sql, product_id, video, time);
  sql.commit();

  // `videosAdded` is 1 whenever the video was stored for a product, even if it was there before;
  // `poolAdded` is true only for a new one.
  return {{"ok", true},
          {"ref", first_chars(video.video_ref, SHOWN_REF_CHARS)},
          {"videoId", video.video_id},
          {"videosAdded", has_product ? 1 : 0},
          {"poolAdded", pool_added},
          {"productId", product_id},
          {"remaining", report["body"]["remaining_cnt"]}};
}

}  // namespace tesmar::store
