#include "store/expiry.h"

namespace tesmar::store {
namespace {

constexpr int KEEP_DAYS = 7;

}  // namespace

JsonObject cleanup_expired(Database& db) {
  const double cutoff = db.clock().now() - KEEP_DAYS * SECONDS_PER_DAY;
  const std::string day = format_time(cutoff, DATE_FORMAT);
  const std::string time = format_time(cutoff);

  Session sql(db);
  // A product's videos go first, whatever their age: the foreign key demands it.
  sql.execute(R"(
      DELETE FROM videos WHERE product_id IN
        (SELECT product_id FROM products WHERE status='staging' AND batch_date<?))",
              day);
  const int64_t products =
      sql.execute("DELETE FROM products WHERE status='staging' AND batch_date<?", day);
  // A paused product's pool videos take their covers and titles from these rows.
  const int64_t videos = sql.execute(R"(
      DELETE FROM videos WHERE batch_date<?
        AND NOT EXISTS (SELECT 1 FROM products p
                        WHERE p.product_id=videos.product_id AND p.status='pooled')
        AND NOT EXISTS (SELECT 1 FROM pool_videos p WHERE p.product_id=videos.product_id))",
                                     day);
  JsonObject removed{
      {"videos", videos},
      {"products", products},
      {"categories", sql.execute("DELETE FROM categories WHERE batch_date<?", day)},
      {"ingest_log", sql.execute("DELETE FROM ingest_log WHERE created_at<?", time)},
      {"qc_daily", sql.execute("DELETE FROM qc_daily WHERE stat_date<?", day)},
      {"qc_listen_videos", sql.execute("DELETE FROM qc_listen_videos WHERE updated_at<?", time)},
      {"qc_listen_log", sql.execute("DELETE FROM qc_listen_log WHERE created_at<?", time)}};
  sql.commit();
  return removed;
}

}  // namespace tesmar::store
