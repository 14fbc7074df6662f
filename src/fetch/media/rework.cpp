#include "fetch/media/rework.h"

#include <array>

#include <fmt/format.h>

#include "base/error.h"
#include "base/text.h"

namespace tesmar::fetch {
namespace {

constexpr int64_t MAX_USELESS_BYTES = 10240;
constexpr size_t ERROR_TAIL_BYTES = 300;
constexpr size_t REASON_CHARS = 120;

struct Encoder {
  const char* name;
  const char* preset;
  bool index_first;
  bool on_gpu;
};

// Nothing is tested beforehand: where the GPU cannot encode, its runs fail at once.
constexpr std::array<Encoder, 4> ENCODERS{{{"h264_nvenc", "p4", true, true},
                                           {"h264_nvenc", "p4", false, true},
                                           {"libx264", "veryfast", true, false},
                                           {"libx264", "veryfast", false, false}}};

struct Job {
  const MediaTools& tools;
  const fs::path& ffmpeg;
  const fs::path& input;
  const Recipe& recipe;
  const WorkFile& output;
};

Command command_for(const Job& job, const Encoder& encoder) {
  std::vector<std::string> words{"-y", "-i", tool_argument(job.input), "-vf", job.recipe.filter};
  words.insert(words.end(), {"-c:v", encoder.name, "-preset", encoder.preset});
  if (encoder.index_first) words.insert(words.end(), {"-movflags", "+faststart"});
  words.insert(words.end(), job.recipe.options.begin(), job.recipe.options.end());
  words.insert(words.end(), {"-map_metadata", "-1", tool_argument(job.output.path())});
  return {job.ffmpeg, std::move(words)};
}

// Why the run does not count, or nothing when it does.
std::optional<std::string> try_encoder(const Job& job, const Encoder& encoder) {
  try {
    job.output.remove();
    const Outcome run = run_tool(command_for(job, encoder), job.recipe.limit);
    if (run.wait == Wait::timed_out) return "ffmpeg 超时";
    if (run.succeeded() && job.output.size() > MAX_USELESS_BYTES) return std::nullopt;
    const size_t tail = std::min(run.errors.size(), ERROR_TAIL_BYTES);
    return valid_utf8(run.errors.substr(run.errors.size() - tail));
  } catch (const std::system_error& error) {
    return describe(error);
  }
}

// Why the last encoder failed, or nothing once one has worked.
std::optional<std::string> try_encoders(const Job& job) {
  std::optional<std::string> failure;
  bool gpu_failed = false;
  for (const Encoder& encoder : ENCODERS) {
    if (encoder.on_gpu && !job.tools.gpu_encodes()) continue;
    failure = try_encoder(job, encoder);
    if (!failure) {
      if (gpu_failed && !encoder.on_gpu) job.tools.gpu_cannot_encode();
      break;
    }
    gpu_failed = gpu_failed || encoder.on_gpu;
  }
  return failure;
}

Reworked failed(std::string why) {
  return {.ok = false, .note = std::move(why)};
}

}  // namespace

Reworked rework(const MediaTools& tools, OwnFiles& own, const fs::path& video,
                std::string_view purpose, const std::function<Recipe(Dimensions)>& recipe_for) {
  const std::optional<fs::path> ffmpeg = tools.ffmpeg_path();
  if (!ffmpeg) return failed(fmt::format("本机无 ffmpeg，跳过{}", purpose));
  const std::optional<VideoInfo> source = ffprobe_video(tools, video);
  if (!source) return failed(fmt::format("ffprobe 失败，跳过{}", purpose));
  if (!display_dims(*source).known()) return failed("宽高读取失败");

  const Recipe recipe = recipe_for(display_dims(*source));
  const WorkFile output(own, video, recipe.suffix);
  if (const auto why = try_encoders({tools, *ffmpeg, video, recipe, output})) {
    return failed(fmt::format("ffmpeg {}失败: {}", recipe.verb, first_chars(*why, REASON_CHARS)));
  }
  const std::optional<VideoInfo> result = ffprobe_video(tools, output.path());
  if (!result || !recipe.accepts(*result)) return failed(recipe.rejection);
  try {
    replace_file(output.path(), video);
  } catch (const std::system_error& error) {
    return failed(fmt::format("文件替换失败: {}", error.what()));
  }
  return {.ok = true, .note = recipe.success(display_dims(*result))};
}

}  // namespace tesmar::fetch
