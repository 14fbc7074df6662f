#include "fetch/media/mux.h"

#include "base/error.h"
#include "fetch/media/probe.h"
#include "fetch/media/verdict.h"
#include "fetch/transfer/file_name.h"

namespace tesmar::fetch {
namespace {

constexpr Seconds MUX_LIMIT{300};
constexpr int64_t MIN_AUDIO_BYTES = 1024;
constexpr int64_t MIN_MUXED_BYTES = 4096;

bool run_mux(const fs::path& ffmpeg, const fs::path& video, const WorkFile& audio,
             const WorkFile& output) {
  output.remove();
  std::vector<std::string> words{"-y", "-i", tool_argument(video), "-i",
                                 tool_argument(audio.path())};
  words.insert(words.end(), {"-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy", "-c:a", "aac",
                             "-b:a", "128k", "-shortest", "-movflags", "+faststart"});
  // The name of the output does not say its format.
  words.insert(words.end(), {"-f", "mp4", tool_argument(output.path())});
  const Outcome run = run_tool({ffmpeg, std::move(words)}, MUX_LIMIT);
  if (run.wait == Wait::timed_out) throw Error("TimeoutError", "ffmpeg 超时");
  return run.succeeded() && output.size() >= MIN_MUXED_BYTES;
}

// The result ends with the shorter stream, and is about to replace the only copy of the picture.
bool is_whole(const MediaTools& tools, const fs::path& muxed, const VideoInfo& silent) {
  const std::optional<VideoInfo> result = ffprobe_video(tools, muxed);
  return result && result->width != 0 &&
         (silent.duration - result->duration) * 1000 <= DURATION_TOLERANCE_MS &&
         ffprobe_has_audio(tools, muxed);
}

}  // namespace

std::optional<std::string> mux_audio(const MediaTools& tools, OwnFiles& own, const fs::path& video,
                                     const std::vector<std::string>& audio_urls,
                                     const FetchTrack& fetch_track) {
  const std::optional<fs::path> ffmpeg = tools.ffmpeg_path();
  if (!ffmpeg || audio_urls.empty()) return std::nullopt;
  const std::optional<VideoInfo> silent = ffprobe_video(tools, video);
  if (!silent) return std::nullopt;

  const WorkFile audio(own, video, AUDIO_SUFFIX);
  // No ".mp4" at the end: while the video is being checked, the hub has no file to tell it from.
  const WorkFile output(own, video, MUX_SUFFIX);
  for (const std::string& url : audio_urls) {
    if (fetch_track(url, audio.path()) && audio.size() >= MIN_AUDIO_BYTES &&
        run_mux(*ffmpeg, video, audio, output) && is_whole(tools, output.path(), *silent)) {
      replace_file(output.path(), video);
      return "aac128k";
    }
  }
  return std::nullopt;
}

}  // namespace tesmar::fetch
