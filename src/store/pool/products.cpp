#include "store/pool/products.h"

#include <algorithm>

namespace tesmar::store {
namespace {

constexpr int DETAIL_VIDEOS = 20;

// Fixed pieces of SQL; what the user typed goes into the parameters.
struct Selection {
  std::string where;
  JsonArray parameters;

  template <class... Values>
  void require(std::string_view condition, const Values&... values) {
    where.append(where.empty() ? " WHERE " : " AND ").append(condition);
    (parameters.emplace_back(values), ...);
  }
};

ProductPage list_products(Database& db, Selection selection, const ProductFilter& filter) {
  if (!filter.q.empty()) {
    const std::string pattern = "%" + filter.q + "%";
    selection.require("(p.title LIKE ? OR p.product_id LIKE ?)", pattern, pattern);
  }
  if (filter.source == "bound") selection.require("m.source_url!=''");
  if (filter.source == "unbound") selection.require("COALESCE(m.source_url, '')=''");
  if (filter.roi == "yes") selection.require("m.breakeven_roi IS NOT NULL");
  if (filter.roi == "no") selection.require("m.breakeven_roi IS NULL");
  if (filter.roi_min > 0) selection.require("m.breakeven_roi>=?", filter.roi_min);

  const std::string rows =
      " FROM products p LEFT JOIN product_meta m ON m.product_id=p.product_id" + selection.where;
  const std::string columns = R"(
      SELECT p.product_id, p.title, p.price_range, p.image_url, p.image_path, p.shop_name, p.status,
             p.updated_at, p.created_at=p.updated_at AS is_new,
             (SELECT COUNT(*) FROM videos v WHERE v.product_id=p.product_id) AS video_count,
             m.source_url, m.breakeven_roi)";
  Session sql(db);
  Rows page = sql.query(columns + rows + " ORDER BY p.updated_at DESC LIMIT ?",
                        selection.parameters, filter.limit);
  return {page.objects(),
          sql.value<int64_t>("SELECT COUNT(*)" + rows, selection.parameters).value_or(0)};
}

}  // namespace

std::string keep_product_texts() {
  std::vector<std::string_view> alone;
  std::ranges::copy_if(PRODUCT_TEXTS, std::back_inserter(alone),
                       [](std::string_view column) { return column != "shop_name"; });
  return keep_unless_empty(alone) + ", " + keep_with_key("shop_name", "shop_id");
}

ProductPage recent_products(Database& db, const ProductFilter& filter) {
  Selection selection;
  selection.require("p.status='staging' AND p.batch_date=?", db.clock().today());
  return list_products(db, std::move(selection), filter);
}

ProductPage pending_list(Database& db, const ProductFilter& filter) {
  Selection selection;
  selection.require("p.status='pending'");
  return list_products(db, std::move(selection), filter);
}

std::optional<JsonObject> get_product(Database& db, const std::string& product_id) {
  Session sql(db);
  std::optional<JsonObject> product = sql.object(R"(
      SELECT p.product_id, p.title, p.price_range, p.image_url, p.image_path, p.shop_name, p.status,
             p.detail_url, p.qrcode_url, p.price_bin,
             COALESCE(m.source_url, '') AS source_url, COALESCE(m.note, '') AS note,
             m.breakeven_roi, m.roi_price, m.roi_cost, m.roi_ship, m.roi_ins, m.roi_point,
             m.roi_ret, m.roi_loss
      FROM products p LEFT JOIN product_meta m ON m.product_id=p.product_id
      WHERE p.product_id=?)",
                                                 product_id);
  if (!product) return std::nullopt;
  Rows videos = sql.query(R"(
      SELECT video_id, title, play_url, added_at FROM videos
      WHERE product_id=? ORDER BY added_at DESC LIMIT ?)",
                          product_id, DETAIL_VIDEOS);
  product->set("videos", videos.objects());
  return product;
}

std::string product_pool_status(Connection& sql, const std::string& product_id) {
  return sql.value<std::string>("SELECT status FROM products WHERE product_id=?", product_id)
      .value_or("");
}

std::string product_pool_status(Database& db, const std::string& product_id) {
  Session sql(db);
  return product_pool_status(sql, product_id);
}

std::string product_title(Connection& sql, const std::string& product_id) {
  return sql.value<std::string>("SELECT title FROM products WHERE product_id=?", product_id)
      .value_or("");
}

}  // namespace tesmar::store
