#include "store/ads/parsing/video_rows.h"

#include <unordered_set>

#include "base/loose.h"
#include "base/number.h"
#include "base/text.h"
#include "store/ads/parsing/request.h"
#include "store/ads/parsing/walk.h"

namespace tesmar::store {
namespace {

constexpr int VIDEO_DEPTH = 14;

// Only a text or a whole number makes an id or a title.
std::string label(const Json& preferred, const Json& other) {
  const Json& value = first_truthy(preferred, other);
  return value.is_text() || value.is_int() || value.is_big_int() ? trim(to_text(value)) : "";
}

std::optional<int64_t> duration_of(const JsonObject& video) {
  const char* key = video.contains("video_duration") ? "video_duration" : "videoDuration";
  return parse_int(to_text(video[key]));
}

}  // namespace

std::vector<ListenedVideo> qc_video_rows(const Json& body, std::string_view url) {
  std::string page_product = qc_url_param(url, "product_id");
  if (page_product.empty()) page_product = qc_url_param(url, "productId");

  std::vector<ListenedVideo> videos;
  std::unordered_set<std::string> seen;
  each_object(body, VIDEO_DEPTH, [&](const JsonObject& node) {
    const std::string id = label(node["video_id"], node["videoId"]);
    const std::string title = label(node["video_title"], node["videoTitle"]);
    if (id.empty() || title.empty() || !seen.insert(id).second) return Walk::inside;
    const std::string own_product = trimmed_text(node["product_id"]);
    videos.push_back({.video_id = id,
                      .aweme_id = trimmed_text(node["aweme_id"]),
                      .title = title,
                      .image_url = trimmed_text(node["video_image"]),
                      .duration = duration_of(node),
                      .product_id = own_product.empty() ? page_product : own_product});
    return Walk::inside;
  });
  std::erase_if(videos, [](const ListenedVideo& video) { return video.product_id.empty(); });
  return videos;
}

}  // namespace tesmar::store
