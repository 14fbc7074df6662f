#include "store/replication/receive_push.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/loose.h"
#include "base/result.h"
#include "base/text.h"
#include "store/capture/values.h"
#include "store/capture/video_rows.h"
#include "store/pool/products.h"
#include "store/replication/meta_values.h"
#include "store/replication/peer_files.h"
#include "store/replication/receive_videos.h"
#include "store/replication/tombstones.h"

namespace tesmar::store {
namespace {

// Time texts sort as they read, and an empty one before all: a side without a time never wins.
bool ts_newer(const Json& remote, std::string_view local) {
  return trimmed_text(remote) > trim(local);
}

// One pushed product on its way into the store.
struct Merge {
  // A push that carries no time at all passes, and leaves the tombstone.
  bool passes_tombstone(const Json& product) const {
    const std::string removed_at = pool_tombstone_get(sql, product_id);
    const std::string touched_at =
        std::max(trimmed_text(product["updated_at"]), trimmed_text(product["pool_added_at"]));
    if (removed_at.empty() || touched_at.empty()) return true;
    if (touched_at <= removed_at) return false;
    pool_tombstone_clear(sql, product_id);
    return true;
  }

  std::string stamp_of(const Json& record) const {
    const std::string stamp = trimmed_text(record["updated_at"]);
    return stamp.empty() ? time.now : stamp;
  }

  void write_product(const Json& product) const {
    std::vector<std::string> texts;
    for (std::string_view key : PRODUCT_TEXTS) texts.push_back(trimmed_text(product[key]));
    // A peer that lacks a text has never had it, and does not clear this hub's.
    static const std::string upsert = fmt::format(R"(
        INSERT INTO products(title, price_range, image_url, shop_name, shop_id, detail_url,
                             qrcode_url, price_bin, product_id, batch_date, created_at, updated_at)
        VALUES (?,?,?,?,?,?,?,?,?,?,?,?)
        ON CONFLICT(product_id) DO UPDATE SET {}, updated_at=excluded.updated_at)",
                                                  keep_product_texts());
    sql.execute(upsert, texts, product_id, time.today, time.now, stamp_of(product));
  }

  void enter_pool() const {
    sql.execute(R"(
        UPDATE products SET status='pooled', pool_added_at=?, pool_from_group=?
        WHERE product_id=? AND status!='pooled')",
                time.now, origin.source_ip.empty() ? "" : "1:" + origin.source_ip, product_id);
  }

  // The side that wins keeps the other's values where it has none.
  void merge_meta(const Json& meta) const {
    const MetaValues pushed = MetaValues::received(meta);
    const auto row = sql.object("SELECT * FROM product_meta WHERE product_id=?", product_id);
    if (!row) return pushed.write(sql, product_id, origin.lww ? stamp_of(meta) : time.now);

    const MetaValues stored = MetaValues::stored(*row);
    const std::string stored_at = text_or_empty((*row)["updated_at"]);
    if (!origin.lww) {
      stored.or_else(pushed).write(sql, product_id, stored_at);
    } else if (ts_newer(meta["updated_at"], stored_at)) {
      pushed.or_else(stored).write(sql, product_id, stamp_of(meta));
    }
  }

  Connection& sql;
  const PushOrigin& origin;
  const std::string& product_id;
  const CaptureTime time;
};

}  // namespace

JsonObject PushReceipt::json() const {
  if (ok()) {
    return {{"ok", true},
            {"productId", product_id},
            {"new", is_new},
            {"videos", videos},
            {"done", done}};
  }
  JsonObject refusal = json_error(error);
  if (tombstoned) refusal.set("tombstoned", true);
  return refusal;
}

PushReceipt pool_receive_push(Database& db, ImageQueue& images, const PoolFolders& folders,
                              const JsonObject& payload, const PushOrigin& origin) {
  const Json& product = payload["product"];
  const std::string id = clean_id(product["product_id"]);
  if (id.empty()) return {.error = "product_id 缺失或非法"};

  PushReceipt receipt{.product_id = id};
  {
    Session sql(db);
    const Merge merge{sql, origin, id, CaptureTime(db.clock())};
    if (origin.only_if_pooled && product_pool_status(sql, id) != "pooled")
      return {.error = "商品不在本机池子"};
    if (!merge.passes_tombstone(product)) {
      return {.error = "本机已删除且墓碑更晚，拒收回拉", .tombstoned = true};
    }
    const auto changed_at =
        sql.value<std::string>("SELECT updated_at FROM products WHERE product_id=?", id);
    receipt.is_new = !changed_at;
    if (!origin.lww || !changed_at || ts_newer(product["updated_at"], *changed_at)) {
      merge.write_product(product);
      images.enqueue_image(sql, id, trimmed_text(product["image_url"]));
    }
    merge.enter_pool();
    if (!payload["meta"].members().empty()) merge.merge_meta(payload["meta"]);

    // In this order, so that a video which the push both deletes and lists stays deleted.
    const VideoMerge videos{sql, id, merge.time};
    videos.apply_deletions(payload["deletedVideos"].items(), trim(origin.from_name));
    receipt.videos = videos.add_videos(payload["videos"].items());
    receipt.done = videos.mark_done(payload["doneVideos"].items());
    pool_receive_file_links(sql, payload["fileLinks"].items(), id);
    // After the push's deletions, which keep a binned video out of the pool.
    if (receipt.is_new) join_looked_up_videos(sql, id, merge.time);
    sql.commit();
  }
  folders.ensure_pool_dir(id, trimmed_text(product["title"]));
  return receipt;
}

}  // namespace tesmar::store
