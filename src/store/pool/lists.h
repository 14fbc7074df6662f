// The pool as the pages show it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace tesmar::store {

// The pooled products with their download counts and metadata, the latest entry first.
JsonArray pool_list(Database& db);
// The same for paused products, with the ad plan bound last, the latest change first.
JsonArray pool_paused_list(Database& db);

struct PoolVideo {
  std::string video_id;
  std::string title;  // as last captured, else its own
  std::string cover;
  std::string added_at;
  std::string kavri_status;  // of its download: "", "排队中", "处理中", "完成" or "失败"
  std::string kavri_batch;
  std::string file_path;
  std::string verdict;
  std::string note;
  std::string kavri_stage;
  int64_t kavri_percent = 0;
  std::string remote_url;  // where a peer streams the file

  JsonObject to_json() const;
};

// The newest first, whatever the product's status.
std::vector<PoolVideo> pool_videos_list(Database& db, const std::string& product_id);
// Nothing unless that product has the video.
std::optional<PoolVideo> pool_video(Database& db, const std::string& product_id,
                                    const std::string& video_id);

}  // namespace tesmar::store
