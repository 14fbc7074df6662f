#include "store/capture/video_rank.h"

#include "base/loose.h"
#include "base/result.h"
#include "store/capture/values.h"
#include "store/capture/video_rows.h"

namespace tesmar::store {
namespace {

// Null when a level of the path is of another kind: the page has changed its shape.
const Json* ranking_rows(const JsonObject& body) {
  const JsonObject* level = &body;
  for (const char* key :
       {"data", "module_data", "video_bring_goods_rank", "compass_general_table_value"}) {
    const Json& next = (*level)[key];
    if (truthy(next) && !next.is_object()) return nullptr;
    level = &next.members();
  }
  return &(*level)["data"];
}

VideoRecord read_video(const Json& video) {
  return {.video_ref = captured_text(video["video_ref"]),
          .title = captured_text(video["video_title"]),
          .cover = captured_text(video["video_cover"]),
          .author = captured_text(video["author"]),
          .published_at = publish_time_text(video["publish_time"])};
}

std::string first_product_id(const Json& products) {
  for (const Json& product : products.items()) {
    if (std::string id = clean_id(product["product_id"]); !id.empty()) return id;
  }
  return "";
}

}  // namespace

JsonObject ingest_video_rank(Database& db, const JsonObject& body, std::string_view url) {
  const CaptureTime time(db.clock());
  const Json* rows = ranking_rows(body);
  if (!rows || (truthy(*rows) && !rows->is_array())) {
    return json_error("响应无 video_bring_goods_rank.data");
  }
  const std::string window = capture_window(url);

  int64_t references = 0;
  Session sql(db);
  for (const Json& row : rows->items()) {
    const Json& cells = row["cell_info"];
    const VideoRecord video = read_video(cells["video"]["video"]);
    if (video.video_ref.empty()) continue;
    const std::string product_id = first_product_id(cells["product_list"]["product_list"]);
    if (!upsert_video_ref(sql, product_id, video, window, time)) ++references;
  }
  sql.commit();
  return {{"ok", true}, {"refsPending", references}, {"win", window}};
}

}  // namespace tesmar::store
