#include "fetch/pipeline/work_folders.h"

#include <algorithm>

#include "base/loose.h"

namespace tesmar::fetch {
namespace {

// What a part must have beside it to be resumed.
fs::path note_of(const fs::path& part) {
  return part.native() + ".json";
}

bool is_leftover(const fs::path& file) {
  const std::string& path = file.native();
  if (path.ends_with("_audio.tmp")) return true;
  if (path.ends_with(".part")) return !is_file(note_of(file));
  if (path.ends_with(".part.json")) return !is_file(path.substr(0, path.size() - 5));
  for (const std::string_view suffix : {"_h264.mp4", "_916.mp4", "_l720.mp4", "_mux.mp4"}) {
    if (path.ends_with(suffix)) {
      return is_file(std::string(path.substr(0, path.size() - suffix.size())) + ".mp4");
    }
  }
  return false;
}

}  // namespace

void remove_leftovers(const fs::path& folder) {
  for (const fs::path& file : list_folder(folder)) {
    if (is_file(file) && is_leftover(file)) remove_file(file);
  }
}

void WorkFolders::add(const fs::path& folder) {
  const std::lock_guard lock(mutex_);
  if (std::ranges::find(folders_, folder) != folders_.end()) return;
  folders_.push_back(folder);
  save();
}

void WorkFolders::clear() {
  const std::lock_guard lock(mutex_);
  folders_.clear();
  save();
}

void WorkFolders::sweep() {
  const std::lock_guard lock(mutex_);
  const Json noted = read_json_file(file_).value_or(Json());
  for (const Json& folder : noted.items()) {
    if (folder.is_text() && !folder.as_text().empty()) remove_leftovers(folder.as_text());
  }
  folders_.clear();
  save();
}

void WorkFolders::save() const {
  JsonArray list;
  for (const fs::path& folder : folders_) list.emplace_back(folder.native());
  try {
    if (list.empty()) {
      remove_file(file_);
    } else {
      write_atomically(file_, dump_json(list));
    }
  } catch (const std::system_error&) {
    // Only a kill's leftovers stay, until the next start that can write it.
  }
}

}  // namespace tesmar::fetch
