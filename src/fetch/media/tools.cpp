#include "fetch/media/tools.h"

#include <cerrno>

#include "base/error.h"
#include "fetch/fail.h"

namespace tesmar::fetch {

std::optional<fs::path> MediaTools::find(const std::string& name) const {
  for (const fs::path& own : {folder_ / (name + ".exe"), folder_ / name}) {
    if (is_file(own)) return own;
  }
  return find_program(name);
}

Outcome run_tool(const Command& command, Seconds limit) {
  Outcome run = run_process(command, limit);
  if (run.wait == Wait::cancelled) throw stopped();
  return run;
}

std::string tool_argument(const fs::path& file) {
  return fs::absolute(file);
}

namespace {

// "x" of "x.mp4", and of "x.mp4.part" while the download is checked.
fs::path result_stem(const fs::path& video) {
  const fs::path name = video.filename();
  return name.extension() == ".part" ? name.stem().stem() : name.stem();
}

}  // namespace

WorkFile::WorkFile(OwnFiles& own, const fs::path& video, std::string_view suffix)
    : own_(own), path_(video.parent_path() / result_stem(video).concat(suffix)) {
  if (!own_.claim(path_)) throw_os_error(path_, EEXIST);
  remove();
}

}  // namespace tesmar::fetch
