#include "fetch/transfer/file_name.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"

namespace tesmar::fetch {
namespace {

// Of the 255 that a name may have; the rest is for the number, the id and the suffixes.
constexpr size_t MAX_TITLE_BYTES = 180;
// Files travel to Windows machines too.
constexpr std::u32string_view RESERVED = UR"(\/:*?"<>|)";

std::string safe_title(std::string_view title) {
  const std::string one_line = join(split_words(title), " ");
  std::string safe;
  for (size_t at = 0; at < one_line.size();) {
    const char32_t point = next_code_point(one_line, at);
    const bool fit = is_printable(point) && RESERVED.find(point) == std::u32string_view::npos;
    std::string character;
    append_code_point(character, fit ? point : U'_');
    if (safe.size() + character.size() > MAX_TITLE_BYTES) break;
    safe += character;
  }
  return trim_chars(safe, " ._");
}

// Where a name of the work's is the user's, the work would have to leave the file alone and fail.
bool is_taken(const fs::path& output) {
  if (path_exists(output) || path_exists(working_name(output))) return true;
  const std::string stem = output.parent_path() / output.stem();
  return std::ranges::any_of(WORK_SUFFIXES, [&](std::string_view suffix) {
    return path_exists(stem + std::string(suffix));
  });
}

}  // namespace

std::string fallback_title(std::string_view work_id) {
  return fmt::format("抖音视频_{}", work_id);
}

std::string output_stem(int seq, std::string_view title, std::string_view work_id,
                        bool is_original) {
  const std::string safe = safe_title(title);
  const bool titled = !safe.empty() && safe != fallback_title(work_id);
  const std::string name = titled ? fmt::format("{}_{}", safe, work_id) : fallback_title(work_id);
  return fmt::format("{:02}_{}{}", seq, name, is_original ? "_原画" : "");
}

fs::path unused_output(const fs::path& folder, const std::string& stem, const Clock& clock) {
  const std::string timed = stem + clock.format("_%H%M%S");
  fs::path output = folder / (stem + ".mp4");
  for (int clashes = 0; is_taken(output); ++clashes) {
    output = folder / (clashes == 0 ? timed + ".mp4" : fmt::format("{}_{}.mp4", timed, clashes));
  }
  return output;
}

fs::path output_of(const fs::path& working) {
  const std::string& name = working.native();
  return name.ends_with(".part") ? name.substr(0, name.size() - 5) : name;
}

}  // namespace tesmar::fetch
