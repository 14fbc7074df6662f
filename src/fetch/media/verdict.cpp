#include "fetch/media/verdict.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/error.h"
#include "base/loose.h"
#include "base/number.h"
#include "fetch/fail.h"
#include "fetch/media/whole.h"

namespace tesmar::fetch {
namespace {

constexpr const char* NO_VIDEO_TRACK = "(无视频轨 0×0，疑似音频占位文件)";

std::string reconciled(const VideoInfo& file) {
  return fmt::format("✓(对账 {} {:.1f}s)", file.stored_dims().text(), file.duration);
}

// In brackets. The two kinds of file pause differently before 未对账.
std::string unprobed_reason(Unprobed why, std::string_view pause) {
  switch (why) {
    case Unprobed::no_ffprobe:
      return fmt::format("(本机无 ffprobe{}未对账)", pause);
    case Unprobed::unreadable:
      return "(文件无法读取)";
    case Unprobed::not_whole:
      break;
  }
  return "(文件不完整)";
}

const char* codec_note(const VideoInfo& file) {
  return file.is_hevc() ? " HEVC" : "";
}

bool duration_reconciles(const Json& detail, const VideoInfo& file) {
  const Json& declared = detail["video"]["duration"];
  const std::optional<int64_t> expected_ms = truthy(declared) ? to_int(declared) : 0;
  if (!expected_ms) throw Error("ValueError", "the work's duration is no whole number");
  return *expected_ms <= 0 || std::abs(file.duration * 1000 - static_cast<double>(*expected_ms)) <=
                                  DURATION_TOLERANCE_MS;
}

std::string original_finding(const Settings& settings, const Json& detail, const VideoInfo& file) {
  const int64_t highest = max_rendition_height(settings, detail);
  if (highest > 0 && std::min(file.width, file.height) > highest) {
    return fmt::format("✓(越级 {} > 转码最高 {}p)", file.stored_dims().text(), highest);
  }
  return duration_reconciles(detail, file) ? reconciled(file) : "△(桶通过但对账异常)";
}

}  // namespace

Finding check_download(const MediaTools& tools, const fs::path& file) {
  if (!reads_whole(tools, file)) return Unprobed::not_whole;
  if (std::optional<VideoInfo> info = ffprobe_video(tools, file)) return std::move(*info);
  return tools.ffprobe_path() ? Unprobed::unreadable : Unprobed::no_ffprobe;
}

int64_t max_rendition_height(const Settings& settings, const Json& detail) {
  int64_t highest = 0;
  for (const Json& rendition : detail["video"]["bit_rate"].items()) {
    const auto match = settings.gear_res_re.search(text_or_empty(rendition["gear_name"]));
    // A script's pattern may have no group.
    if (match && match->groups.size() > 1) {
      highest = std::max(highest, parse_int((*match)[1]).value_or(0));
    }
  }
  return highest;
}

std::string verify_original(const Settings& settings, const Json& detail, const Finding& found) {
  if (const auto* why = std::get_if<Unprobed>(&found)) return "原画✗" + unprobed_reason(*why, "，");
  const VideoInfo& file = std::get<VideoInfo>(found);
  if (!file.stored_dims().known() || file.codec.empty()) {
    return fmt::format("原画✗{}", NO_VIDEO_TRACK);
  }
  return "原画" + original_finding(settings, detail, file) + codec_note(file);
}

std::string verify_transcode(const Finding& found) {
  if (const auto* why = std::get_if<Unprobed>(&found)) {
    if (*why == Unprobed::not_whole) throw Fail("视频文件不完整，读不到结尾。", "BROKEN_FILE");
    return "转码△" + unprobed_reason(*why, " ");
  }
  const VideoInfo& file = std::get<VideoInfo>(found);
  if (!file.stored_dims().known()) return fmt::format("转码△{}", NO_VIDEO_TRACK);
  return "转码" + reconciled(file) + codec_note(file);
}

}  // namespace tesmar::fetch
