// The short texts that say how a downloaded file checked out: 原画 or 转码, a mark, and a reason
// or the measured size in brackets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fetch/media/probe.h"
#include "fetch/settings.h"

namespace tesmar::fetch {

// By how much two lengths of one video may differ.
constexpr double DURATION_TOLERANCE_MS = 1500;

// The highest height named by the renditions of a work, or 0.
int64_t max_rendition_height(const Settings& settings, const Json& detail);

// `file` is the probe of the download, `detail` what the host said of the work.
std::string verify_original(const Settings& settings, const Json& detail,
                            const std::optional<VideoInfo>& file);
std::string verify_transcode(const std::optional<VideoInfo>& file);

// The one verdict that is acted upon: the file goes, and a transcode is fetched instead.
inline bool is_failed_original(std::string_view verdict) {
  return verdict.starts_with("原画✗");
}

}  // namespace tesmar::fetch
