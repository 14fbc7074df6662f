#include "fetch/own_files.h"

#include <optional>

namespace tesmar::fetch {
namespace {

constexpr std::string_view PART = ".part";
constexpr std::string_view NOTE = ".json";

// A part and the note that it needs to be resumed go together.
std::optional<std::string> partner_of(const std::string& path) {
  if (path.ends_with(PART)) return path + std::string(NOTE);
  const std::string_view rest = std::string_view(path).substr(0, path.size() - NOTE.size());
  if (path.ends_with(NOTE) && rest.ends_with(PART)) return std::string(rest);
  return std::nullopt;
}

// A later start may work in another folder, where a relative name is another file. Not normalised:
// behind a link, ".." is not the folder above.
std::string noted_name(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  return (error ? path : absolute).native();
}

}  // namespace

OwnFiles::OwnFiles(fs::path file) : file_(std::move(file)) {
  load();
}

bool OwnFiles::claim(const fs::path& path) {
  const std::lock_guard lock(mutex_);
  const std::string name = noted_name(path);
  if (noted_.contains(name)) return true;
  // What cannot be looked at cannot be made either.
  std::error_code error;
  const fs::file_type there = fs::symlink_status(path, error).type();
  if (there != fs::file_type::not_found && there != fs::file_type::none) return false;
  noted_.insert(name);
  save();
  return true;
}

bool OwnFiles::owns(const fs::path& path) const {
  const std::lock_guard lock(mutex_);
  return noted_.contains(noted_name(path));
}

void OwnFiles::forget(const fs::path& path) {
  const std::lock_guard lock(mutex_);
  if (noted_.erase(noted_name(path)) > 0) save();
}

void OwnFiles::sweep() {
  const std::lock_guard lock(mutex_);
  load();  // an earlier instance may have noted more until it was ended
  const auto resumable = [&](const std::string& path) {
    const std::optional<std::string> partner = partner_of(path);
    return partner && noted_.contains(*partner) && is_file(*partner) && is_file(path);
  };
  std::set<std::string> kept;
  for (const std::string& path : noted_) {
    // What cannot be removed now is tried again at the next start.
    if (resumable(path) || (!remove_file(path) && path_exists(path))) kept.insert(path);
  }
  noted_ = std::move(kept);
  save();
}

void OwnFiles::load() {
  const Json noted = read_json_file(file_).value_or(Json());
  for (const Json& entry : noted.items()) {
    if (entry.is_text() && fs::path(entry.as_text()).is_absolute()) noted_.insert(entry.as_text());
  }
}

void OwnFiles::save() const {
  JsonArray list;
  for (const std::string& path : noted_) list.emplace_back(path);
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
