#pragma once

#include <string>

#include "base/json.h"
#include "store/capture/video_rows.h"

namespace tesmar::store {

// The video lists of one pushed product. An entry without a usable id is skipped, and only a
// restore brings back a video that is in the recycle bin.
struct VideoMerge {
  // Moves them to the bin, whenever they were added here, unless a later restore undid them.
  void apply_deletions(const JsonArray& deletions, const std::string& deleted_by) const;
  // Returns how many entries were taken, new or not. A video that the sender restored after its
  // deletion here leaves the bin.
  int64_t add_videos(const JsonArray& videos) const;
  // Returns how many became done. Their files stay on the hub that made them.
  int64_t mark_done(const JsonArray& marks) const;

  // A restore that the sender made after the deletion here takes the video out of the bin.
  void take_restore(const std::string& video_id, const std::string& restored) const;

  Connection& sql;
  const std::string& product_id;
  const CaptureTime& time;
};

}  // namespace tesmar::store
