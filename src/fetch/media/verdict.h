// The short texts that say how a downloaded file checked out: 原画 or 转码, a mark, and a reason
// or the measured size in brackets.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "fetch/media/probe.h"
#include "fetch/settings.h"

namespace tesmar::fetch {

// By how much two lengths of one video may differ.
constexpr double DURATION_TOLERANCE_MS = 1500;

// Why a download has no probe record to be judged by.
enum class Unprobed { no_ffprobe, unreadable, not_whole };
// A download's probe record, or why it has none.
using Finding = std::variant<VideoInfo, Unprobed>;

// The probe of a download that reads whole. The probe alone reads only the index, which a cut
// after it leaves intact.
Finding check_download(const MediaTools& tools, const fs::path& file);

// The highest height named by the renditions of a work, or 0.
int64_t max_rendition_height(const Settings& settings, const Json& detail);

// `detail` is what the host said of the work.
std::string verify_original(const Settings& settings, const Json& detail, const Finding& file);
// A transcode that does not read whole has no verdict: it throws BROKEN_FILE, as there is nothing
// to fall back on.
std::string verify_transcode(const Finding& file);

// The one verdict that is acted upon: the file goes, and a transcode is fetched instead.
inline bool is_failed_original(std::string_view verdict) {
  return verdict.starts_with("原画✗");
}

}  // namespace tesmar::fetch
