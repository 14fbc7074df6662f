/*
 * Gathers one pooled product and its related rows into a single JSON object for sending to peers.
 * The product query comes first and decides whether there is anything to send; the remaining
 * queries share the same session and product id. The video lists overlap on purpose, because each
 * carries different columns for a different step at the receiver.
 */
#include "store/replication/push_payload.h"

namespace tesmar::store {

std::optional<JsonObject> pool_push_payload(Database& db, std::string_view product_id) {
  Session sql(db);
  // Binds the product id to the query's single placeholder.
  const auto rows = [&](std::string_view query) { return sql.query(query, product_id).objects(); };

  std::optional<JsonObject> product = sql.object(R"(
      SELECT product_id, title, price_range, image_url, image_path, shop_name, shop_id,
             detail_url, qrcode_url, price_bin, updated_at, pool_added_at
      FROM products WHERE product_id=? AND status='pooled')",
                                                 product_id);
  if (!product) return std::nullopt;
  std::optional<JsonObject> meta = sql.object(R"(
      SELECT source_url, note, breakeven_roi, roi_price, roi_cost, roi_ship, roi_ins, roi_point,
             roi_ret, roi_loss, updated_at
      FROM product_meta WHERE product_id=?)",
                                              product_id);
  // The LEFT JOIN keeps pool videos that have no row in videos; they go out with the pool's own
  // title and play URL and with empty text for the rest.
  JsonArray videos = rows(R"(
      SELECT p.video_id, COALESCE(NULLIF(v.title, ''), p.title) AS title,
             COALESCE(v.cover_url, '') AS cover_url, COALESCE(v.author, '') AS author,
             COALESCE(v.published_at, '') AS published_at,
             COALESCE(NULLIF(v.play_url, ''), p.play_url) AS play_url
      FROM pool_videos p LEFT JOIN videos v USING (video_id) WHERE p.product_id=?)");
  JsonArray done = rows(R"(
      SELECT video_id, verdict, kavri_batch FROM pool_videos
      WHERE product_id=? AND kavri_status='完成')");
  JsonArray deleted = rows(R"(
      SELECT video_id, product_id, title, deleted_at FROM deleted_videos WHERE product_id=?)");
  // A subset of the done list: with three done videos and one file here, doneVideos has three
  // entries and files has one.
  JsonArray files = rows(R"(
      SELECT video_id, verdict, file_path FROM pool_videos
      WHERE product_id=? AND kavri_status='完成' AND file_path!='')");

  return JsonObject{
      {"product", std::move(product)},       {"meta", std::move(meta).value_or(JsonObject())},
      {"videos", std::move(videos)},         {"doneVideos", std::move(done)},
      {"deletedVideos", std::move(deleted)}, {"files", std::move(files)}};
}

}  // namespace tesmar::store
