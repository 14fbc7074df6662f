// The three ways in which a video is brought into line with the ad platform's upload rules. Each
// gives 8-bit H.264.
#pragma once

#include "fetch/media/rework.h"

namespace tesmar::fetch {

// At most Full HD, with the audio as it is.
Reworked transcode_to_h264(const MediaTools& tools, OwnFiles& own, const fs::path& video);

// To the 9:16 target: a portrait or square picture is cropped, a landscape one padded.
Reworked adapt_video(const MediaTools& tools, OwnFiles& own, const Settings& settings,
                     const fs::path& video);

// To exactly 1280×720, padded.
Reworked adapt_video_landscape(const MediaTools& tools, OwnFiles& own, const fs::path& video);

}  // namespace tesmar::fetch
