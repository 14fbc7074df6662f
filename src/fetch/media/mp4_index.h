// Where an MP4's index says that its media lies.
#pragma once

#include <cstdint>
#include <optional>

#include "base/files.h"

namespace tesmar::fetch {

// One past the last byte of the samples that the file's index lists, 0 when it lists none; nothing
// when the file holds no whole index, or one whose tables cannot be followed. What lies after the
// index is read only in a file of fragments, and then only as far as its boxes go: nothing when
// one of them runs past the end, or when neither the index nor a fragment lists a sample. The
// samples of fragments are left to the demuxer.
std::optional<uint64_t> listed_media_end(const fs::path& file);

}  // namespace tesmar::fetch
