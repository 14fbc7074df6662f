#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/json.h"

namespace tesmar::store {

// A video as a page shows it. Whatever the page leaves out is "".
struct VideoRecord {
  std::string video_id;
  std::string video_ref;  // the opaque name that pages give instead of the id
  std::string title;
  std::string cover;
  std::string author;
  std::string published_at;
  std::string play_url;

  std::string fingerprint() const;
};

// The videos listed in one row of a product list, repeats included.
std::vector<VideoRecord> extract_videos(const JsonObject& row);

// Writes the first videos that a run sees to a file, so that a person can tell which keys the
// pages use at present. Safe from any thread.
class VideoRowSample {
 public:
  explicit VideoRowSample(const fs::path& logs_dir) : file_(logs_dir / "sample-video-row.json") {}

  // Never fails; when the file cannot be written, the next row is tried.
  void dump_video_row_sample(const JsonObject& row);

 private:
  const fs::path file_;
  std::atomic<bool> dumped_ = false;
};

}  // namespace tesmar::store
