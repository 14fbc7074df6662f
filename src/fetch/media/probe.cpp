#include "fetch/media/probe.h"

#include <cstdlib>

#include "base/loose.h"
#include "base/number.h"
#include "base/text.h"

namespace tesmar::fetch {
namespace {

constexpr Seconds FFPROBE_LIMIT{30};

// Only the printed object counts, whatever the exit status.
std::optional<Json> ask(const MediaTools& tools, const fs::path& file, const char* stream,
                        std::initializer_list<const char*> entries) {
  const std::optional<fs::path> ffprobe = tools.ffprobe_path();
  if (!ffprobe) return std::nullopt;
  try {
    std::vector<std::string> arguments{"-v", "error", "-select_streams", stream};
    for (const char* entry : entries) arguments.insert(arguments.end(), {"-show_entries", entry});
    arguments.insert(arguments.end(), {"-of", "json", tool_argument(file)});

    const Outcome run = run_tool({*ffprobe, std::move(arguments)}, FFPROBE_LIMIT);
    if (run.wait == Wait::timed_out) return std::nullopt;
    std::optional<Json> answer = try_parse_json(valid_utf8(run.output));
    return answer && answer->is_object() ? std::move(answer) : std::nullopt;
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

int64_t degrees(const Json& value) {
  return truncate_to_int(to_double(value).value_or(0)).value_or(0);
}

int64_t rotation_of(const Json& stream) {
  if (const int64_t tagged = degrees(stream["tags"]["rotate"])) return tagged;
  for (const Json& side_data : stream["side_data_list"].items()) {
    const int64_t turn = degrees(side_data["rotation"]);
    if (turn == 90 || turn == -90 || turn == 270 || turn == -270) return std::abs(turn);
  }
  return 0;
}

}  // namespace

std::optional<VideoInfo> ffprobe_video(const MediaTools& tools, const fs::path& file) {
  const std::optional<Json> answer =
      ask(tools, file, "v:0",
          {"stream=width,height,codec_name,pix_fmt,profile:stream_tags=rotate",
           "stream_side_data=rotation", "format=duration"});
  if (!answer) return std::nullopt;

  const JsonArray& streams = (*answer)["streams"].items();
  const Json stream = streams.empty() ? Json() : streams.front();
  const Json zero = 0;
  const std::optional<int64_t> width = to_int(first_truthy(stream["width"], zero));
  const std::optional<int64_t> height = to_int(first_truthy(stream["height"], zero));
  const auto duration = to_double(first_truthy((*answer)["format"]["duration"], zero));
  if (!width || !height || !duration) return std::nullopt;
  return VideoInfo{.width = *width,
                   .height = *height,
                   .codec = text_or_empty(stream["codec_name"]),
                   .pix_fmt = text_or_empty(stream["pix_fmt"]),
                   .profile = text_or_empty(stream["profile"]),
                   .duration = *duration,
                   .rotation = rotation_of(stream)};
}

bool ffprobe_has_audio(const MediaTools& tools, const fs::path& file) {
  const std::optional<Json> answer = ask(tools, file, "a:0", {"stream=codec_name"});
  return !answer || !(*answer)["streams"].items().empty();
}

}  // namespace tesmar::fetch
