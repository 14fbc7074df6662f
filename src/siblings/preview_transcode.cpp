#include "siblings/preview_transcode.h"

#include "base/error.h"
#include "base/loose.h"
#include "base/text.h"
#include "platform/process.h"

namespace tesmar::siblings::preview_transcode {
namespace {

constexpr Seconds PROBE_TIMEOUT{30};
constexpr size_t ERROR_CHARS = 200;
constexpr const char* ENTRIES = "stream=codec_type,codec_name,pix_fmt,width,height:format=duration";

Json probe(const fs::path& file, const fs::path& tools_dir) {
  const fs::path bundled = tools_dir / "ffprobe";
  const std::optional<fs::path> program = is_file(bundled) ? bundled : find_program("ffprobe");
  if (!program) throw_os_error("ffprobe", ENOENT);

  const Outcome outcome = run_process(
      {*program, {"-v", "error", "-show_entries", ENTRIES, "-of", "json", fs::absolute(file)}},
      PROBE_TIMEOUT);
  if (outcome.wait != Wait::ready) throw Error("TimeoutError", "ffprobe 超时");
  if (!outcome.succeeded())
    throw Error("ValueError", last_chars(trim(outcome.errors), ERROR_CHARS));
  return parse_json(outcome.output);
}

const Json* first_stream(const Json& report, const char* type) {
  for (const Json& stream : report["streams"].items()) {
    if (stream["codec_type"] == type) return &stream;
  }
  return nullptr;
}

JsonObject facts_of(const Json& report) {
  JsonObject facts;
  if (const Json* video = first_stream(report, "video")) {
    facts = {{"videoCodec", (*video)["codec_name"]},
             {"pixelFormat", (*video)["pix_fmt"]},
             {"width", (*video)["width"]},
             {"height", (*video)["height"]}};
  }
  if (const Json* audio = first_stream(report, "audio")) {
    facts.set("audioCodec", (*audio)["codec_name"]);
  }
  if (const auto seconds = to_double(report["format"]["duration"])) facts.set("duration", *seconds);
  return facts;
}

}  // namespace

JsonObject describe(const fs::path& file, const fs::path& tools_dir) {
  try {
    return facts_of(probe(file, tools_dir));
  } catch (const std::exception& error) {
    return {{"probeError", tesmar::describe(error)}};
  }
}

}  // namespace tesmar::siblings::preview_transcode
