// Preview copies of downloaded videos. This layer makes none: the pages play the originals.
#pragma once

#include <string>

namespace tesmar::siblings::preview_transcode {

// Removes a video's preview copy, of which there is none.
inline void drop(const std::string& /*video_id*/) {}

}  // namespace tesmar::siblings::preview_transcode
