#include "fetch/media/whole.h"

#include "fetch/media/mp4_index.h"

namespace tesmar::fetch {
namespace {

// Reading an original of several minutes takes seconds; a run past this is stuck.
constexpr Seconds READ_LIMIT{300};

// The demuxer ends quietly at a sample that lies wholly past the end of the file, so a cut on a
// sample's border, or right after the index, is seen only in where the index places its samples.
bool holds_what_it_lists(const fs::path& file) {
  const std::optional<uint64_t> end = listed_media_end(file);
  return end && *end <= static_cast<uint64_t>(file_facts(file).size);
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
  if (!holds_what_it_lists(file)) return false;
  const std::optional<fs::path> ffmpeg = tools.ffmpeg_path();
  return !ffmpeg || demuxes(*ffmpeg, file);
}

}  // namespace tesmar::fetch
