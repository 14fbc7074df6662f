// Any bytes as a downloaded video: the index reader never breaks on them, and a cut one byte short
// of the last sample that it places never reads whole.
#include <unistd.h>

#include "base/files.h"
#include "fetch/media/mp4_index.h"
#include "require.h"

namespace tesmar::fuzz {
namespace {

// Fragments list samples that the index does not, so a cut between them shows only to the demuxer.
bool has_fragments(std::string_view bytes) {
  return bytes.find("mvex") != std::string_view::npos;
}

std::optional<uint64_t> end_of(const fs::path& file, std::string_view bytes) {
  write_atomically(file, bytes);
  return fetch::listed_media_end(file);
}

void run(std::string_view bytes) {
  static const fs::path file =
      fs::temp_directory_path() / fmt::format("mp4-index-{}.mp4", getpid());
  const std::optional<uint64_t> end = end_of(file, bytes);
  require(end == fetch::listed_media_end(file), "the reader gives one answer for one file");
  if (!end || *end == 0 || *end > bytes.size() || has_fragments(bytes)) return;

  const std::optional<uint64_t> cut = end_of(file, bytes.substr(0, *end - 1));
  require(!cut || *cut > *end - 1, "a file cut short of its last sample does not read whole");
}

}  // namespace
}  // namespace tesmar::fuzz

extern "C" int LLVMFuzzerTestOneInput(const char* data, size_t size) {
  tesmar::fuzz::run({data, size});
  return 0;
}
