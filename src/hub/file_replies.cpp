/*
 * Builds the replies that carry a file: whole, or for video the part that a Range header asks for.
 * A reply holds the open file with an offset and a length, and its headers are worked out from the
 * size of that same open file. A file that cannot be opened throws out of static_file and
 * send_file, while stream_video turns it into a 500.
 */
#include "hub/file_replies.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "base/number.h"
#include "base/regex.h"
#include "base/text.h"

namespace tesmar::hub {
namespace {

Reply whole_file(const fs::path& path, Headers headers) {
  File file = File::open(path);
  const int64_t size = file.size();
  headers.emplace_back("Content-Length", std::to_string(size));
  return Response{.headers = std::move(headers), .file = {{std::move(file), 0, size}}};
}

struct ByteRange {
  int64_t first;
  int64_t last;  // included
};

// Nothing unless the header asks for exactly one range. The range may lie outside the file.
std::optional<ByteRange> requested_range(std::string_view header, int64_t size) {
  static const Regex pattern(R"(bytes=(\d*)-(\d*))");
  const auto match = pattern.match_whole(trim(header));
  if (!match) return std::nullopt;

  const auto position = [](const std::string& digits) {
    // The largest number stands for "to the end" in both places where the second position is used,
    // and the limits below bring it back into the file.
    return parse_int(digits).value_or(std::numeric_limits<int64_t>::max());  // empty, or too long
  };
  const std::string& from = (*match)[1];
  const int64_t to = position((*match)[2]);
  // A suffix range. For a file of 1000 bytes, "bytes=-200" gives 800 to 999, and "bytes=-5000"
  // starts at 0.
  if (from.empty()) return ByteRange{std::max<int64_t>(0, size - to), size - 1};
  // With 1000 bytes, "bytes=500-" gives 500 to 999. "bytes=1000-" gives 1000 to 999, an empty
  // range that the caller answers with 416.
  return ByteRange{position(from), std::min(to, size - 1)};
}

}  // namespace

Reply static_file(const fs::path& path, std::string content_type, std::string cache_control) {
  return whole_file(path, {{"Content-Type", std::move(content_type)},
                           {"Cache-Control", std::move(cache_control)}});
}

Reply send_file(const fs::path& path) {
  return whole_file(path, {{"Content-Type", "application/octet-stream"}});
}

Reply stream_video(const fs::path& path, std::string_view range_header) {
  std::optional<File> file;
  try {
    file = File::open(path);
  } catch (const std::system_error& error) {
    return refusal(500, std::string("读取视频文件失败：") + error.what());
  }
  const int64_t size = file->size();
  const std::optional<ByteRange> range = requested_range(range_header, size);
  // An empty file has -1 as its last position, so any range asked of it ends here too.
  if (range && range->last < range->first) {
    return Response{.status = 416, .headers = {{"Content-Range", fmt::format("bytes */{}", size)}}};
  }

  // Without a usable range the whole file is sent. For an empty one that is 0 to -1, which makes
  // the length 0.
  const auto [first, last] = range.value_or(ByteRange{0, size - 1});
  const int64_t length = last - first + 1;
  Headers headers{{"Content-Type", "video/mp4"},
                  {"Accept-Ranges", "bytes"},
                  {"Content-Length", std::to_string(length)}};
  if (range)
    headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", first, last, size));
  headers.emplace_back("Cache-Control", "no-store");
  return Response{.status = range ? 206 : 200,
                  .headers = std::move(headers),
                  .file = {{std::move(*file), first, length}}};
}

}  // namespace tesmar::hub
