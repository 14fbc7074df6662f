#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/files.h"
#include "base/time.h"

namespace tesmar::fetch {

// What a work without a description is called.
std::string fallback_title(std::string_view work_id);

// "03_title_7301234567890123456_原画". The hub finds a file by the work id alone. Whatever the
// title, this is one path component, short enough to take the suffixes of the files made from it.
std::string output_stem(int seq, std::string_view title, std::string_view work_id,
                        bool is_original);

// What the work on a result makes beside it, each named after the result with its suffix.
inline constexpr std::string_view AUDIO_SUFFIX = "_audio.tmp";
inline constexpr std::string_view MUX_SUFFIX = "_mux.mp4.part";
inline constexpr std::string_view H264_SUFFIX = "_h264.mp4";
inline constexpr std::string_view PORTRAIT_SUFFIX = "_916.mp4";
inline constexpr std::string_view LANDSCAPE_SUFFIX = "_l720.mp4";
inline constexpr std::array WORK_SUFFIXES{AUDIO_SUFFIX, MUX_SUFFIX, H264_SUFFIX, PORTRAIT_SUFFIX,
                                          LANDSCAPE_SUFFIX};

// `stem`.mp4 in the folder, with the time of day added when that, its working name or the name of
// a file that the work on it makes is taken.
fs::path unused_output(const fs::path& folder, const std::string& stem, const Clock& clock);

// Where a download is checked and repaired before it takes the name of the result. The hub takes
// a file for a result by its ".mp4" alone, so that a file left by a kill is never taken.
inline fs::path working_name(const fs::path& output) {
  return output.native() + ".part";
}
fs::path output_of(const fs::path& working);

}  // namespace tesmar::fetch
