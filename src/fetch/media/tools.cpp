#include "fetch/media/tools.h"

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

WorkFile::WorkFile(const fs::path& video, std::string_view suffix)
    : path_(video.parent_path() / video.stem().concat(suffix)) {
  remove();
}

}  // namespace tesmar::fetch
