#pragma once

#include <string>

#include "base/json.h"
#include "store/capture/video_rows.h"

namespace tesmar::store {

// The video lists of one pushed product. An entry without a usable id is skipped, and nothing
// brings back a video that is in the recycle bin.
struct VideoMerge {
  // Moves them to the bin, whenever they were added here, unless a later restore here undid them.
  void apply_deletions(const JsonArray& deletions, const std::string& deleted_by) const;
  // Returns how many entries were taken, new or not.
  int64_t add_videos(const JsonArray& videos) const;
  // Returns how many became done. Their files stay on the hub that made them.
  int64_t mark_done(const JsonArray& marks) const;

  Connection& sql;
  const std::string& product_id;
  const CaptureTime& time;
};

}  // namespace tesmar::store
