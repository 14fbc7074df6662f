// Previews of downloaded videos. This layer makes no copies: the pages play the originals.
#pragma once

#include <optional>
#include <string>

#include "base/files.h"

namespace tesmar::siblings::preview_transcode {

// What the ffprobe of `tools_dir`, else of PATH, reports of a file: `videoCodec`, `pixelFormat`,
// `width`, `height`, `audioCodec` and `duration`, as far as it has them. When it reports nothing,
// `probeError` says why.
JsonObject describe(const fs::path& file, const fs::path& tools_dir);

// A video's preview copy, of which there is none.
inline std::optional<fs::path> proxy_path(const std::string& /*video_id*/) {
  return std::nullopt;
}

// Removes that copy.
inline void drop(const std::string& /*video_id*/) {}

}  // namespace tesmar::siblings::preview_transcode
