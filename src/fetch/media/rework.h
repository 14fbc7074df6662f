// Encoding a video anew, in place: the result is written beside it, checked, and then takes its
// name in one step. After any failure the input is as it was and nothing else is left.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/time.h"
#include "fetch/media/geometry.h"

namespace tesmar::fetch {

struct Reworked {
  bool ok = false;
  std::string note;  // what was done, or why not
};

// What to make of one input.
struct Recipe {
  std::string suffix;                // of the result's name until it replaces the input
  std::string filter;                // ffmpeg's -vf
  std::vector<std::string> options;  // bit rate and audio
  Seconds limit{0};                  // for each run of ffmpeg
  std::string verb;                  // as in "ffmpeg 裁剪失败"
  std::function<bool(const VideoInfo&)> accepts;
  std::string rejection;  // the note when it does not
  std::function<std::string(Dimensions result)> success;
};

// `purpose` is what gets skipped when the input cannot be measured, as in "跳过适配".
Reworked rework(const MediaTools& tools, OwnFiles& own, const fs::path& video,
                std::string_view purpose,
                const std::function<Recipe(Dimensions source)>& recipe_for);

}  // namespace tesmar::fetch
