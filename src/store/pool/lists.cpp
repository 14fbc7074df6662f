#include "store/pool/lists.h"

#include <fmt/format.h>

namespace tesmar::store {
namespace {

JsonArray list_products(Database& db, std::string_view more_columns, std::string_view selection) {
  constexpr std::string_view QUERY = R"(
      SELECT p.product_id, p.title, p.price_range, p.image_url, p.image_path, p.shop_name,
             p.pool_added_at, p.detail_url, p.qrcode_url,
             ({0}) AS video_count,
             ({0} AND kavri_status='完成') AS done_count,
             ({0} AND kavri_status='处理中') AS run_count,
             ({0} AND kavri_status='排队中') AS queue_count,
             m.source_url, m.breakeven_roi, m.note, m.remote_from {1}
      FROM products p LEFT JOIN product_meta m ON m.product_id=p.product_id {2})";
  constexpr std::string_view VIDEOS =
      "SELECT COUNT(*) FROM pool_videos v WHERE v.product_id=p.product_id";
  Session sql(db);
  return sql.query(fmt::format(QUERY, VIDEOS, more_columns, selection)).objects();
}

std::vector<PoolVideo> list_videos(Database& db, std::string_view selection,
                                   const std::vector<std::string>& parameters) {
  constexpr std::string_view QUERY = R"(
      SELECT p.video_id, COALESCE(NULLIF(v.title, ''), p.title), v.cover_url, p.added_at,
             p.kavri_status, p.kavri_batch, p.file_path, p.verdict, p.note, p.kavri_stage,
             p.kavri_percent, p.remote_url
      FROM pool_videos p LEFT JOIN videos v ON v.video_id=p.video_id WHERE {})";
  std::vector<PoolVideo> videos;
  Session sql(db);
  for (const Row& row : sql.query(fmt::format(QUERY, selection), parameters)) {
    videos.push_back({row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), row.text(5),
                      row.text(6), row.text(7), row.text(8), row.text(9), row.integer(10),
                      row.text(11)});
  }
  return videos;
}

}  // namespace

JsonArray pool_list(Database& db) {
  return list_products(db, "", "WHERE p.status='pooled' ORDER BY p.pool_added_at DESC");
}

JsonArray pool_paused_list(Database& db) {
  constexpr std::string_view PLAN_NAME = R"(,
      (SELECT plan_name FROM qc_plan_map q WHERE q.product_id=p.product_id
       ORDER BY q.updated_at DESC LIMIT 1) AS plan_name)";
  return list_products(db, PLAN_NAME, "WHERE p.status='paused' ORDER BY p.updated_at DESC");
}

JsonObject PoolVideo::to_json() const {
  return {{"video_id", video_id},
          {"title", title},
          {"cover", cover},
          {"added_at", added_at},
          {"kavri_status", kavri_status},
          {"kavri_batch", kavri_batch},
          {"file_path", file_path},
          {"verdict", verdict},
          {"note", note},
          {"kavri_stage", kavri_stage},
          {"kavri_percent", kavri_percent},
          {"remote_url", remote_url}};
}

std::vector<PoolVideo> pool_videos_list(Database& db, const std::string& product_id) {
  return list_videos(db, "p.product_id=? ORDER BY p.added_at DESC", {product_id});
}

std::optional<PoolVideo> pool_video(Database& db, const std::string& product_id,
                                    const std::string& video_id) {
  const std::vector<PoolVideo> found =
      list_videos(db, "p.product_id=? AND p.video_id=?", {product_id, video_id});
  return found.empty() ? std::nullopt : std::optional(found.front());
}

}  // namespace tesmar::store
