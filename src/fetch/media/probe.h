// What ffprobe says of a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fetch/dimensions.h"
#include "fetch/media/tools.h"

namespace tesmar::fetch {

// The first video stream. A file without one has the size 0×0.
struct VideoInfo {
  int64_t width = 0;  // as stored; display_dims applies the rotation
  int64_t height = 0;
  std::string codec;
  std::string pix_fmt;
  std::string profile;
  double duration = 0;  // of the container, in seconds
  int64_t rotation = 0;

  Dimensions stored_dims() const { return {width, height}; }
  bool is_hevc() const { return codec == "hevc"; }
};

// Nothing when ffprobe is missing or gives no readable answer.
std::optional<VideoInfo> ffprobe_video(const MediaTools& tools, const fs::path& file);

// False only when ffprobe says so: a file that cannot be checked passes.
bool ffprobe_has_audio(const MediaTools& tools, const fs::path& file);

}  // namespace tesmar::fetch
