// Replies that send a file. Each opens it before a header is written, so a file that cannot be
// read is still an ordinary error; the bytes never pass through memory.
#pragma once

#include <string>
#include <string_view>

#include "base/files.h"
#include "hub/route.h"

namespace tesmar::hub {

// A page, an asset or a picture.
Reply static_file(const fs::path& path, std::string content_type, std::string cache_control);

// A download, whole.
Reply send_file(const fs::path& path);

// An MP4 for the player, which seeks by asking for one byte range at a time.
Reply stream_video(const fs::path& path, std::string_view range_header);

}  // namespace tesmar::hub
