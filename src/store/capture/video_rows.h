// The rows that every kind of capture writes for a video. A stored text is never replaced by an
// empty one, since each page shows only some of them.
#pragma once

#include <string>

#include "store/capture/video_record.h"
#include "store/database.h"

namespace tesmar::store {

// One reading of the clock, for all rows of a capture.
struct CaptureTime {
  explicit CaptureTime(const Clock& clock) : CaptureTime(clock.now()) {}
  explicit CaptureTime(double moment)
      : now(format_time(moment)), today(format_time(moment, DATE_FORMAT)) {}

  std::string now;
  std::string today;
};

// A video with an id, of a stored product. It stays with the product that had it first.
void upsert_video(Connection& sql, const std::string& product_id, const VideoRecord& video,
                  const CaptureTime& time);

// The same video in the pool; false when the product is not pooled or the video is in the bin.
bool upsert_pool_video(Connection& sql, const std::string& product_id, const VideoRecord& video,
                       const CaptureTime& time);

// A video known only by its reference, and its fingerprint. What a lookup found earlier stays, and
// its video joins the product that the listing gives: true then.
bool upsert_video_ref(Connection& sql, const std::string& product_id, const VideoRecord& video,
                      const std::string& window, const CaptureTime& time);

// A product stored for the first time gets the videos that lookups found for references naming it
// while the hub did not know it. Returns how many were new to the hub's videos.
int64_t join_looked_up_videos(Connection& sql, const std::string& product_id,
                              const CaptureTime& time);

}  // namespace tesmar::store
