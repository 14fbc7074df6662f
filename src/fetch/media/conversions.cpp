#include "fetch/media/conversions.h"

#include <fmt/format.h>

#include "base/text.h"
#include "fetch/transfer/file_name.h"

namespace tesmar::fetch {
namespace {

constexpr Seconds TRANSCODE_LIMIT{1200};
constexpr Seconds ADAPT_LIMIT{600};

constexpr Dimensions FULL_HD_PORTRAIT{1080, 1920};
constexpr Dimensions FULL_HD_LANDSCAPE{1920, 1080};
constexpr Dimensions LANDSCAPE_FRAME{1280, 720};

constexpr const char* FULL_HD_RATE = "-b:v 5000k -maxrate 8M -bufsize 16M";
constexpr const char* HD_RATE = "-b:v 3000k -maxrate 6M -bufsize 12M";
constexpr const char* SAME_AUDIO = "-c:a copy";
constexpr const char* AAC_AUDIO = "-c:a aac -b:a 128k -ar 48000";

constexpr const char* KEEP_FILTER = "format=yuv420p";

std::vector<std::string> options(const char* rate, const char* audio) {
  return split_words(fmt::format("{} {}", rate, audio));
}

// The encoders refuse an odd width or height.
std::string shrink_filter(Dimensions box) {
  return fmt::format("scale={}:{}:force_original_aspect_ratio=decrease:force_divisible_by=2,{}",
                     box.width, box.height, KEEP_FILTER);
}

std::string crop_filter(Dimensions frame) {
  return fmt::format("scale={0}:{1}:force_original_aspect_ratio=increase,crop={0}:{1},{2}",
                     frame.width, frame.height, KEEP_FILTER);
}

std::string pad_filter(Dimensions frame) {
  return fmt::format(
      "scale={0}:{1}:force_original_aspect_ratio=decrease,"
      "pad={0}:{1}:(ow-iw)/2:(oh-ih)/2:black,{2}",
      frame.width, frame.height, KEEP_FILTER);
}

// "裁剪 720×1280→1080×1920 h264".
auto note(const char* prefix, Dimensions source, const char* suffix) {
  return [=](Dimensions result) {
    return fmt::format("{} {}→{}{}", prefix, source.text(), result.text(), suffix);
  };
}

Recipe h264_recipe(Dimensions source) {
  const Dimensions box = source.is_landscape() ? FULL_HD_LANDSCAPE : FULL_HD_PORTRAIT;
  const auto accepts = [box](const VideoInfo& result) {
    const Dimensions dims = display_dims(result);
    return result.codec == "h264" && !is_10bit(result) && dims.known() && dims.fits_in(box);
  };
  return {.suffix = std::string(H264_SUFFIX),
          .filter = source.fits_in(box) ? KEEP_FILTER : shrink_filter(box),
          .options = options(FULL_HD_RATE, SAME_AUDIO),
          .limit = TRANSCODE_LIMIT,
          .verb = "转码",
          .accepts = accepts,
          .rejection = "转码后位深/尺寸校验未通过",
          .success = note("HEVC→H264", source, "")};
}

Recipe portrait_recipe(const Settings& settings, Dimensions source) {
  const Dimensions frame = settings.target;
  const char* mode = source.is_landscape() ? "补边" : "裁剪";
  const auto accepts = [&settings](const VideoInfo& result) {
    return ratio_compliant(settings, display_dims(result));
  };
  return {.suffix = std::string(PORTRAIT_SUFFIX),
          .filter = source.is_landscape() ? pad_filter(frame) : crop_filter(frame),
          .options = options(FULL_HD_RATE, AAC_AUDIO),
          .limit = ADAPT_LIMIT,
          .verb = mode,
          .accepts = accepts,
          .rejection = "适配后比例校验未通过",
          .success = note(mode, source, " h264")};
}

Recipe landscape_recipe(Dimensions source) {
  const auto accepts = [](const VideoInfo& result) {
    return result.stored_dims() == LANDSCAPE_FRAME;
  };
  return {.suffix = std::string(LANDSCAPE_SUFFIX),
          .filter = pad_filter(LANDSCAPE_FRAME),
          .options = options(HD_RATE, AAC_AUDIO),
          .limit = ADAPT_LIMIT,
          .verb = "横版放大",
          .accepts = accepts,
          .rejection = "横版放大后尺寸校验未通过",
          .success = note("等比放大", source, " h264")};
}

}  // namespace

Reworked transcode_to_h264(const MediaTools& tools, OwnFiles& own, const fs::path& video) {
  return rework(tools, own, video, "转码", h264_recipe);
}

Reworked adapt_video(const MediaTools& tools, OwnFiles& own, const Settings& settings,
                     const fs::path& video) {
  return rework(tools, own, video, "适配", std::bind_front(portrait_recipe, std::cref(settings)));
}

Reworked adapt_video_landscape(const MediaTools& tools, OwnFiles& own, const fs::path& video) {
  return rework(tools, own, video, "适配", landscape_recipe);
}

}  // namespace tesmar::fetch
