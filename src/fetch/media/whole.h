// Whether a file holds all that it says it holds. The probe reads only the index, and an index at
// the front stays whole when an edge serves half of the file as if it were all of it.
#pragma once

#include "fetch/media/tools.h"

namespace tesmar::fetch {

// False when the file holds no whole index, when a sample that the index lists lies past the end
// of the file, or when the demuxer cannot read every packet of every stream to the end. Bytes after
// the last box that make no box hold no media, and are no cut. Nothing is decoded. Without ffmpeg
// only the index is read, as a missing tool is an ordinary state of an installation.
bool reads_whole(const MediaTools& tools, const fs::path& file);

}  // namespace tesmar::fetch
