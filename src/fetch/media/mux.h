#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fetch/media/tools.h"

namespace tesmar::fetch {

// Writes what an address holds to a file; false when it cannot be had. What it throws ends the mux
// and reaches the caller.
using FetchTrack = std::function<bool(const std::string& url, const fs::path& file)>;

// Gives a silent video the first of the tracks that covers its length, in place, and says what
// was added. Nothing when none does: the video is then as it was, as it is after an exception.
std::optional<std::string> mux_audio(const MediaTools& tools, OwnFiles& own, const fs::path& video,
                                     const std::vector<std::string>& audio_urls,
                                     const FetchTrack& fetch_track);

}  // namespace tesmar::fetch
