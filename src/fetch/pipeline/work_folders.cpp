#include "fetch/pipeline/work_folders.h"

#include <algorithm>

#include "base/loose.h"
#include "base/temporary.h"

namespace tesmar::fetch {
namespace {

// File times are coarser than the clock that gave a folder's time.
constexpr auto TIME_SLACK = std::chrono::seconds(2);

// What a part must have beside it to be resumed.
fs::path note_of(const fs::path& part) {
  return part.native() + ".json";
}

// Outputs and their working files begin with their place in the batch ("01_"), resumable parts
// are named by the work's id alone, and files being replaced have temporary names.
bool has_working_name(const fs::path& file) {
  const std::string name = file.filename();
  const auto digits = std::ranges::find_if_not(name, [](char c) { return c >= '0' && c <= '9'; });
  const size_t counted = digits - name.begin();
  if (counted >= 2 && digits != name.end() && *digits == '_') return true;
  const std::string_view rest = std::string_view(name).substr(counted);
  if (counted > 0 && (rest == ".mp4.part" || rest == ".mp4.part.json")) return true;
  return is_temporary(file);
}

bool is_leftover(const fs::path& file) {
  const std::string& path = file.native();
  if (path.ends_with("_audio.tmp")) return true;
  if (path.ends_with(".part")) return !is_file(note_of(file));
  if (path.ends_with(".part.json")) return !is_file(path.substr(0, path.size() - 5));
  for (const std::string_view suffix : {"_h264.mp4", "_916.mp4", "_l720.mp4"}) {
    if (path.ends_with(suffix)) {
      return is_file(std::string(path.substr(0, path.size() - suffix.size())) + ".mp4");
    }
  }
  return false;
}

}  // namespace

void remove_leftovers(const fs::path& folder, fs::file_time_type since) {
  for (const fs::path& file : list_folder(folder)) {
    std::error_code error;
    const fs::file_time_type written = fs::last_write_time(file, error);
    if (error || written < since - TIME_SLACK) continue;
    if (is_file(file) && has_working_name(file) && is_leftover(file)) remove_file(file);
  }
}

void WorkFolders::add(const fs::path& folder) {
  const std::lock_guard lock(mutex_);
  if (std::ranges::find(folders_, folder, &Noted::folder) != folders_.end()) return;
  folders_.push_back({folder, fs::file_time_type::clock::now()});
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
  for (const Json& entry : noted.items()) {
    const Json& folder = entry["folder"];
    const std::optional<int64_t> since = to_int(entry["since"]);
    if (!folder.is_text() || folder.as_text().empty() || !since) continue;
    remove_leftovers(folder.as_text(), fs::file_time_type(fs::file_time_type::duration(*since)));
  }
  folders_.clear();
  save();
}

void WorkFolders::save() const {
  JsonArray list;
  for (const Noted& noted : folders_) {
    list.emplace_back(JsonObject{{"folder", noted.folder.native()},
                                 {"since", noted.since.time_since_epoch().count()}});
  }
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
