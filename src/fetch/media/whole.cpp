#include "fetch/media/whole.h"

namespace tesmar::fetch {
namespace {

// Reading an original of several minutes takes seconds; a run past this is stuck.
constexpr Seconds READ_LIMIT{300};

uint64_t big_endian(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

// The demuxer ends quietly at a sample that lies wholly past the end of the file, so a cut on a
// sample's border is seen only in the sizes of the boxes, and a cut after the index only in that
// no media follows it. A size that the walk cannot follow is left to the demuxer.
bool boxes_fit(const fs::path& file) {
  const File in = File::open(file);
  const int64_t size = in.size();
  unsigned char head[16];
  bool has_media = false;
  int64_t at = 0;
  for (; size - at >= 8;) {
    in.read_at(at, reinterpret_cast<char*>(head), sizeof head);
    uint64_t length = big_endian(head, 4);
    uint64_t header = 8;
    if (length == 1) {
      if (size - at < 16) return false;
      length = big_endian(head + 8, 8);
      header = 16;
    }
    const bool is_media = std::string_view(reinterpret_cast<char*>(head) + 4, 4) == "mdat";
    if (length == 0) {  // it runs to the end, wherever that is
      return has_media || (is_media && static_cast<uint64_t>(size - at) > header);
    }
    if (length < header) return true;
    if (length > static_cast<uint64_t>(size - at)) return false;
    has_media = has_media || (is_media && length > header);
    at += static_cast<int64_t>(length);
  }
  return at == size && has_media;  // no box begins in the last bytes
}

// -xerror ends the run at a packet that the file holds only in part.
bool demuxes(const fs::path& ffmpeg, const fs::path& file) {
  try {
    const Outcome run = run_tool({ffmpeg,
                                  {"-nostdin", "-v", "error", "-xerror", "-i", tool_argument(file),
                                   "-map", "0", "-c", "copy", "-f", "null", "-"}},
                                 READ_LIMIT);
    return run.succeeded();
  } catch (const std::system_error&) {
    return true;  // no ffmpeg to read with, as when there is none
  }
}

}  // namespace

bool reads_whole(const MediaTools& tools, const fs::path& file) {
  if (!boxes_fit(file)) return false;
  const std::optional<fs::path> ffmpeg = tools.ffmpeg_path();
  return !ffmpeg || demuxes(*ffmpeg, file);
}

}  // namespace tesmar::fetch
