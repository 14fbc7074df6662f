#include "hub/api/video_routes.h"

#include <fmt/format.h>

#include "base/loose.h"
#include "base/text.h"
#include "store/pool/lists.h"
#include "store/pool/products.h"
#include "store/pool/videos.h"

namespace tesmar::hub {
namespace {

using store::MAX_VIDEO_ID_DIGITS;
using store::MIN_VIDEO_ID_DIGITS;

bool is_video_id(std::string_view id) {
  const size_t length = char_count(id);
  return is_digits(id) && length >= MIN_VIDEO_ID_DIGITS && length <= MAX_VIDEO_ID_DIGITS;
}

Reply restore_refusal(int status, const char* reason) {
  return {{{"ok", false}, {"blocked", status == 409}, {"reason", reason}}, status};
}

struct VideoHandlers {
  store::Database& db;
  PoolEvents& events;
  DropPreview drop_preview;

  Reply changed(const std::string& product_id, const JsonObject& reply) const {
    return Reply(reply).then(
        [&group = events, product_id] { group.sync_push_enqueue(product_id); });
  }

  // The id becomes a file name there.
  void drop(const std::string& video_id) const {
    if (is_ascii_digits(video_id)) drop_preview(video_id);
  }

  Reply list(const Call& call) const {
    JsonArray videos;
    for (const store::PoolVideo& video : store::pool_videos_list(db, call.text("productId"))) {
      videos.emplace_back(video.to_json());
    }
    return JsonObject{{"ok", true}, {"videos", std::move(videos)}};
  }

  Reply add(const Call& call) const {
    const std::string video_id = trim(call.text("videoId"));
    const std::string product_id = call.text("productId");
    if (!is_video_id(video_id) || product_id.empty()) {
      return refusal(400, "视频ID应为15-20位数字且需指定商品");
    }
    const store::ManualAdd result =
        store::video_add_manual(db, product_id, video_id, call.text("title"));
    if (result.added) return changed(product_id, {{"ok", true}, {"dup", false}, {"status", ""}});
    if (result.deleted_at) {
      const std::string error = fmt::format(
          "该视频已于 {} 删除并留存记录，已拦截重复添加。"
          "误删了？打开该商品的视频管理 → 回收站可一键恢复",
          *result.deleted_at);
      return {{{"ok", false}, {"blocked", true}, {"error", error}}, 409};
    }
    return JsonObject{
        {"ok", false}, {"dup", true}, {"status", store::video_status(db, video_id).value_or("")}};
  }

  Reply note(const Call& call) const {
    store::video_note(db, call.text("productId"), call.text("videoId"), call.text("note"));
    return JsonObject{{"ok", true}};
  }

  Reply remove(const Call& call) const {
    const std::string video_id = call.text("videoId");
    const std::string product_id = call.text("productId");
    drop(video_id);
    if (!store::video_delete(db, product_id, video_id)) return JsonObject{{"ok", false}};
    return changed(product_id, {{"ok", true}});
  }

  Reply remove_many(const Call& call) const {
    std::vector<std::string> video_ids;
    for (const Json& id : checked_array(call["videoIds"])) video_ids.push_back(to_text(id));
    for (const std::string& video_id : video_ids) drop(video_id);
    const std::string product_id = call.text("productId");
    const int64_t deleted = store::video_delete_many(db, product_id, video_ids);
    const JsonObject reply{{"ok", true}, {"deleted", deleted}};
    return deleted > 0 ? changed(product_id, reply) : reply;
  }

  Reply list_bin(const Call& call) const {
    const std::string product_id = call.text("productId");
    return JsonObject{{"ok", true},
                      {"videos", store::videos_deleted(db, product_id)},
                      {"productInPool", store::product_pool_status(db, product_id) == "pooled"}};
  }

  Reply restore(const Call& call) const {
    const std::string product_id = call.text("productId");
    const store::Restore result = store::video_restore(db, product_id, call.text("videoId"));
    if (result == store::Restore::product_not_pooled) {
      return restore_refusal(409, "商品已移出选品池，请先重新加入再恢复视频");
    }
    if (result == store::Restore::not_in_bin) return restore_refusal(404, "回收站里没有这条记录");
    return changed(product_id, {{"ok", true}, {"blocked", false}, {"reason", ""}});
  }
};

}  // namespace

Routes video_routes(store::Database& db, PoolEvents& events, const DropPreview& drop_preview) {
  const auto handler = [handlers = VideoHandlers{db, events, drop_preview}](auto method) {
    return std::bind_front(method, handlers);
  };
  return {
      {Method::post, "/api/pool/videos", Access::local, handler(&VideoHandlers::list)},
      {Method::post, "/api/video/add", Access::local, handler(&VideoHandlers::add)},
      {Method::post, "/api/video/note", Access::local, handler(&VideoHandlers::note)},
      {Method::post, "/api/video/delete", Access::local, handler(&VideoHandlers::remove)},
      {Method::post, "/api/video/delete-many", Access::local, handler(&VideoHandlers::remove_many)},
      {Method::post, "/api/video/deleted", Access::local, handler(&VideoHandlers::list_bin)},
      {Method::post, "/api/video/restore", Access::local, handler(&VideoHandlers::restore)},
  };
}

}  // namespace tesmar::hub
