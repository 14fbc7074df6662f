#include "store/capture/product_list.h"

#include <fmt/format.h>

#include "base/loose.h"
#include "base/result.h"
#include "store/capture/ingest_log.h"
#include "store/capture/values.h"
#include "store/capture/video_rows.h"
#include "store/pool/pending.h"
#include "store/pool/products.h"

namespace tesmar::store {
namespace {

struct ListedProduct {
  std::string id;
  std::string shop_id;
  std::string shop_name;
  std::string title;
  std::string price;
  std::string image_url;
  std::string detail_url;
  std::string price_bin;
  std::string qrcode_url;
  std::vector<VideoRecord> videos;
};

Json first_item(const JsonArray& list) {
  return list.empty() ? Json() : list.front();
}

std::optional<ListedProduct> read_product(const JsonObject& row) {
  const JsonObject& info = row["product_info"].members();
  std::string id = clean_id(info["id"]);
  if (id.empty()) return std::nullopt;

  // One shop may come as itself rather than in a list.
  const Json& shops = info["shop_list"];
  const Json shop = shops.is_object() ? shops : first_item(shops.items());
  const Json& prices = info["price_info"];
  return ListedProduct{
      .id = std::move(id),
      .shop_id = clean_id(first_truthy(row["product_shop_id"], info["product_shop_id"],
                                       shop["shop_id"], shop["id"])),
      .shop_name = captured_text(shop["shop_name"]),
      .title = captured_text(first_truthy(info["name"], info["title"])),
      .price = captured_text(first_truthy(prices["price_range"], prices["price"],
                                          info["price_range"], info["price_bin"])),
      .image_url = captured_text(first_truthy(info["image_url"], info["cover"])),
      .detail_url = captured_text(info["product_detail_h5_url"]),
      .price_bin = captured_text(info["price_bin"]),
      .qrcode_url = captured_text(first_item(info["url_list"].items())),
      .videos = extract_videos(row),
  };
}

std::vector<ListedProduct> read_products(const JsonArray& rows, VideoRowSample& sample) {
  std::vector<ListedProduct> products;
  for (const Json& row : rows) {
    if (std::optional<ListedProduct> product = read_product(row.members())) {
      products.push_back(std::move(*product));
      sample.dump_video_row_sample(row.members());
    }
  }
  return products;
}

// The product's batch date before this capture; nothing when the hub did not know it.
std::optional<std::string> upsert_product(Connection& sql, const ListedProduct& product,
                                          const CaptureTime& time) {
  std::optional<std::string> seen_on =
      sql.value<std::string>("SELECT batch_date FROM products WHERE product_id=?", product.id);
  // The user can tick the selection bar before the capture arrives.
  const bool flagged =
      sql.exists("SELECT 1 FROM bar_flags WHERE product_id=? AND pending!=0", product.id);
  static const std::string upsert = fmt::format(R"(
      INSERT INTO products(product_id, title, price_range, image_url, shop_name, shop_id,
                           detail_url, qrcode_url, price_bin, batch_date, status, pending_added_at,
                           created_at, updated_at)
      VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)
      ON CONFLICT(product_id) DO UPDATE SET
        {}, batch_date=excluded.batch_date, updated_at=excluded.updated_at)",
                                                keep_product_texts());
  sql.execute(upsert, product.id, product.title, product.price, product.image_url,
              product.shop_name, product.shop_id, product.detail_url, product.qrcode_url,
              product.price_bin, time.today, flagged ? "pending" : "staging",
              flagged ? time.now : "", time.now, time.now);
  return seen_on;
}

JsonObject new_product_entry(const ListedProduct& product) {
  return {{"productId", product.id},
          {"title", product.title},
          {"price", product.price},
          {"image", product.image_url}};
}

}  // namespace

JsonObject ingest_compass_bring_good(Database& db, ImageQueue& images, VideoRowSample& sample,
                                     const ProductListCapture& capture) {
  const CaptureTime time(db.clock());
  const Json& rows = capture.body["data"]["data_result"];
  if (!rows.is_array()) return json_error("响应无 data_result");
  const std::vector<ListedProduct> products = read_products(rows.items(), sample);
  const std::string window = capture_window(capture.url);

  JsonArray new_products;
  int64_t videos = 0;
  int64_t references = 0;
  Session sql(db);
  for (const ListedProduct& product : products) {
    const std::optional<std::string> seen_on = upsert_product(sql, product, time);
    if (seen_on != time.today) new_products.emplace_back(new_product_entry(product));
    images.enqueue_image(sql, product.id, product.image_url);
    for (const VideoRecord& video : product.videos) {
      if (!video.video_id.empty()) {
        upsert_video(sql, product.id, video, time);
        upsert_pool_video(sql, product.id, video, time);
        ++videos;
      } else if (!video.video_ref.empty()) {
        ++(upsert_video_ref(sql, product.id, video, window, time) ? videos : references);
      }
    }
    // After its own videos, which count once.
    if (!seen_on) videos += join_looked_up_videos(sql, product.id, time);
  }
  log_ingest(sql, capture.endpoint, capture.hash, std::ssize(new_products), time.now);
  pending_trim(sql, time.now);
  sql.commit();
  return {{"ok", true},
          {"newProducts", std::move(new_products)},
          {"videosAdded", videos},
          {"refsPending", references}};
}

}  // namespace tesmar::store
