#pragma once

#include "fetch/media/geometry.h"
#include "support/media.h"

namespace tesmar::fetch {

struct Media : testing::Test {
  Media() { make_folders(video.parent_path()); }

  // Puts a shell script in the place of a tool. In it, $out is the last argument.
  void fake(const std::string& tool, std::string_view script) const {
    const std::string text = fmt::format("#!/bin/sh\nfor out; do :; done\n{}\n", script);
    fs::permissions(root.write("tools/" + tool, text), fs::perms::owner_all);
  }

  // "1080×1920 h264 yuv420p".
  std::string format_of(const fs::path& file) const {
    const VideoInfo info = ffprobe_video(tools, file).value();
    return fmt::format("{} {} {}", display_dims(info).text(), info.codec, info.pix_fmt);
  }

  std::vector<std::string> files() const { return test::names_in(video.parent_path()); }

  test::TempDir root;
  const MediaTools tools{root / "tools"};
  OwnFiles own{root / "work-files.json"};
  const fs::path video = root / "batch/clip.mp4";
  Settings settings;
};

}  // namespace tesmar::fetch
