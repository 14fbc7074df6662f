#include "store/capture/video_record.h"

#include <algorithm>
#include <array>

#include "base/loose.h"
#include "store/capture/values.h"

namespace tesmar::store {
namespace {

constexpr std::array VIDEO_LISTS{"video_list", "videos", "video_info_list", "relation_videos"};
constexpr ptrdiff_t SAMPLE_VIDEOS = 2;

VideoRecord read_listed_video(const Json& item) {
  const Json& base = item["video_base_info"].is_object() ? item["video_base_info"] : item;
  const Json& author = base["author_info"];
  const auto text = [](const auto&... values) { return captured_text(first_truthy(values...)); };
  return {
      .video_id = clean_id(first_truthy(base["video_id"], base["aweme_id"], base["item_id"],
                                        item["video_id"], item["aweme_id"])),
      .video_ref = text(base["video_ref"], item["video_ref"]),
      .title = text(base["video_name"], base["video_title"], base["title"], item["video_name"],
                    item["video_title"], item["title"]),
      .cover = text(base["video_img"], base["video_image"], base["cover"], item["video_img"],
                    item["cover"]),
      .author = text(author["author_nick_name"], author["nickname"], base["author_name"],
                     item["author_name"]),
      .published_at = publish_time_text(first_truthy(base["publish_time"], base["publish_ts"],
                                                     item["publish_time"], item["publish_ts"])),
      .play_url = text(base["video_play_url"], base["video_url"], base["play_url"],
                       item["video_play_url"], item["play_url"]),
  };
}

JsonArray first_videos(const JsonObject& row) {
  for (const char* key : VIDEO_LISTS) {
    const JsonArray& list = row[key].items();
    if (list.empty()) continue;
    return JsonArray(list.begin(), list.begin() + std::min(std::ssize(list), SAMPLE_VIDEOS));
  }
  return {};
}

}  // namespace

std::string VideoRecord::fingerprint() const {
  return video_fp(title, author, published_at, cover);
}

std::vector<VideoRecord> extract_videos(const JsonObject& row) {
  std::vector<VideoRecord> videos;
  for (const char* key : VIDEO_LISTS) {
    for (const Json& item : row[key].items()) {
      if (item.is_object()) videos.push_back(read_listed_video(item));
    }
  }
  return videos;
}

void VideoRowSample::dump_video_row_sample(const JsonObject& row) {
  if (dumped_) return;
  const JsonArray videos = first_videos(row);
  if (videos.empty()) return;
  try {
    make_folders(file_.parent_path());
    write_atomically(file_, dump_json(videos, {.indent = 1}));
    dumped_ = true;
  } catch (const std::system_error&) {
    // A sample is never worth a capture.
  }
}

}  // namespace tesmar::store
