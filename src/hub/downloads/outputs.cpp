/*
 * Finds the file of a video by the id in its name, and decides whether a client may have it. A
 * recorded path is tried first; failing that, the search roots are walked in order. Whatever turns
 * up must then lie, with links resolved, inside an allowed root. The allowed roots are the search
 * roots plus the used ones kept in the config, so an old root still serves recorded files but is
 * no longer searched.
 */
#include "hub/downloads/outputs.h"

#include <algorithm>
#include <unordered_set>

#include "base/error.h"
#include "base/text.h"
#include "store/jobs/progress.h"
#include "store/pool/lists.h"
#include "store/pool/product_files.h"
#include "store/pool/videos.h"

namespace tesmar::hub {
namespace {

using store::MAX_VIDEO_ID_DIGITS;
using store::MIN_VIDEO_ID_DIGITS;

using Ids = std::unordered_set<std::string_view>;

// In the `kavri` section, which older versions read without it.
constexpr std::string_view USED_ROOTS = "usedRoots";

// Both sides are resolved before they are compared, so a link and its target, or two spellings of
// one path, count as the same folder.
bool holds_folder(const std::vector<fs::path>& folders, const fs::path& folder) {
  const fs::path wanted = resolved(folder);
  return std::ranges::any_of(folders,
                             [&](const fs::path& known) { return resolved(known) == wanted; });
}

std::vector<fs::path> used_roots(const JsonObject& section) {
  std::vector<fs::path> roots;
  for (const Json& root : section[USED_ROOTS].items()) {
    if (root.is_text() && !root.as_text().empty()) roots.emplace_back(root.as_text());
  }
  return roots;
}

bool can_name_a_file(std::string_view video_id) {
  return video_id.size() >= MIN_VIDEO_ID_DIGITS && video_id.size() <= MAX_VIDEO_ID_DIGITS &&
         is_ascii_digits(video_id);
}

// The wanted ids that a name holds anywhere, also inside a longer number.
std::vector<std::string_view> ids_in(std::string_view name, const Ids& wanted) {
  // The result views the strings behind `wanted`, not the name, so it stays valid when the walk
  // moves on to the next file.
  std::vector<std::string_view> held;
  size_t digits = 0;  // that end at `end`
  for (size_t end = 1; end <= name.size(); ++end) {
    digits = name[end - 1] >= '0' && name[end - 1] <= '9' ? digits + 1 : 0;
    // Tries each allowed length of the digits that end here. With ids of 15 to 20 digits and a
    // name holding a run of 16, the 15th digit tests one candidate, and the 16th tests the last 15
    // digits and all 16.
    for (size_t length = MIN_VIDEO_ID_DIGITS; length <= std::min(digits, MAX_VIDEO_ID_DIGITS);
         ++length) {
      const auto id = wanted.find(name.substr(end - length, length));
      if (id != wanted.end()) held.push_back(*id);
    }
  }
  return held;
}

// The download app converts "x.mp4" into a file beside it, which takes that name once it has been
// checked. Until then, and for good when the app is killed, it is the newer one and will not play.
bool is_unfinished_conversion(std::string_view path) {
  for (const std::string_view suffix : {"_h264.mp4", "_916.mp4", "_l720.mp4", "_mux.mp4"}) {
    if (!path.ends_with(suffix)) continue;
    // "x_h264.mp4" is passed over only while "x.mp4" is beside it. Alone, it counts as an ordinary
    // output.
    return is_file(std::string(path.substr(0, path.size() - suffix.size())) + ".mp4");
  }
  return false;
}

// A file that has vanished since it was listed loses.
bool is_at_least_as_new(const fs::path& file, const fs::path& other) {
  std::error_code vanished;
  // On an error last_write_time returns the smallest time there is, which is how the vanished file
  // loses without an exception.
  return fs::last_write_time(file, vanished) >= fs::last_write_time(other, vanished);
}

Outputs::Files newest_files(const fs::path& folder, const Ids& wanted) {
  Outputs::Files newest;
  walk_files(folder, [&](const fs::path& file) {
    // Thrown rather than returned, so that a search cut short is not taken for one that found
    // nothing.
    if (this_task::stop_requested()) throw Error("Cancelled", "the search was stopped");
    const std::string_view path = file.native();
    if (!path.ends_with(".mp4") || is_unfinished_conversion(path)) return;
    // Only the file's own name is looked at; digits in the names of its folders do not count.
    for (const std::string_view id : ids_in(path.substr(path.rfind('/') + 1), wanted)) {
      const auto [entry, is_first] = newest.try_emplace(std::string(id), file);
      if (!is_first && is_at_least_as_new(file, entry->second)) entry->second = file;
    }
  });
  return newest;
}

}  // namespace

std::vector<fs::path> Outputs::kavri_search_roots() const {
  std::vector<fs::path> roots;
  for (const fs::path& root :
       {folders_.pool_root(), folders_.pool_default_root(), app_downloads_}) {
    // Compared in resolved form but kept as given, made absolute. Of two equal roots the earlier
    // one stays, which keeps the pool root first in the search.
    if (!holds_folder(roots, root)) roots.push_back(fs::absolute(root));
  }
  return roots;
}

std::vector<fs::path> Outputs::allowed_roots() const {
  std::vector<fs::path> roots = kavri_search_roots();
  // Repeats do no harm here, as the list is only asked whether some root holds a file.
  std::ranges::copy(used_roots(config_.read_app_config()["kavri"].members()),
                    std::back_inserter(roots));
  return roots;
}

void Outputs::remember_root(const fs::path& root) const {
  const auto is_known = [&](const JsonObject& section) {
    return holds_folder({folders_.pool_default_root()}, root) ||
           holds_folder(used_roots(section), root);
  };
  // Written once for each root, not at every batch.
  if (is_known(config_.read_app_config()["kavri"].members())) return;
  try {
    config_.change_section("kavri", [&](JsonObject& section) {
      // Asked again inside the change, since another thread may have added the root after the
      // check above.
      if (is_known(section)) return;
      JsonArray roots = section[USED_ROOTS].items();
      roots.emplace_back(fs::absolute(root).lexically_normal().string());
      section.set(USED_ROOTS, std::move(roots));
    });
  } catch (const std::exception&) {
    // No download waits for it. A file that cannot be changed fails the user's next change of it.
  }
}

Outputs::Files Outputs::kavri_locate_output(const std::string& batch_dir,
                                            const std::vector<std::string>& video_ids) const {
  // The set holds views of the caller's strings, so `video_ids` has to outlive it. Ids that cannot
  // name a file are dropped and are simply absent from the result.
  Ids wanted(video_ids.begin(), video_ids.end());
  std::erase_if(wanted, std::not_fn(can_name_a_file));
  std::vector<fs::path> folders = kavri_search_roots();
  if (!batch_dir.empty()) folders.insert(folders.begin(), batch_dir);

  Files found;
  for (const fs::path& folder : folders) {
    if (wanted.empty()) break;
    Files here = newest_files(folder, wanted);
    // An id found here is not looked for in later folders. An older file in the batch's folder
    // therefore wins over a newer one in a root, and the merge meets no id twice.
    for (const auto& entry : here) wanted.erase(entry.first);
    found.merge(here);
  }
  return found;
}

Outputs::Lookup Outputs::find_video_file(const std::string& product_id,
                                         const std::string& video_id) const {
  const std::string id = trim(video_id);
  if (!can_name_a_file(id)) return {.reason = "videoId 非法（应为 15-20 位数字）"};

  // A video that the pool does not know gets an empty record, and so goes on to the search by
  // name.
  const store::PoolVideo video =
      store::pool_video(db_, product_id, id).value_or(store::PoolVideo());
  // A recorded path whose file is gone falls back to the search. When that finds nothing, [id]
  // adds an empty path, which the next check catches.
  const fs::path file =
      is_file(video.file_path) ? fs::path(video.file_path) : kavri_locate_output("", {id})[id];
  if (file.empty()) {
    // Finished with no path recorded means that another member's PC did it. A recorded path that
    // has gone stale gets the other message.
    const bool done_elsewhere = video.kavri_status == store::VIDEO_DONE && video.file_path.empty();
    return {.reason = done_elsewhere
                          ? "该视频由组员完成，成品文件在其机器上——本机只有完成状态，没有文件"
                          : "未找到产出文件（引擎目录与历史记录均无）"};
  }

  // Resolved before the check, so that neither ".." nor a link inside a root can lead out of it.
  // The caller gets the very path that was checked.
  const fs::path real = resolved(file);
  const auto holds_it = [&](const fs::path& root) { return is_within(real, root); };
  if (std::ranges::any_of(allowed_roots(), holds_it)) return {.file = real};
  return {.reason = "产出文件不在允许的目录内（产出根目录可能改过）"};
}

void Outputs::kavri_file_selfheal(const Log& log) const {
  // The walk can take long, so it is done before the session opens. The paths found then go in
  // under one commit.
  const Files found = kavri_locate_output("", store::pool_videos_done_no_file(db_));
  if (found.empty()) return;
  store::Session sql(db_);
  for (const auto& [video_id, file] : found) store::pool_video_file_backfill(sql, video_id, file);
  sql.commit();
  log("产出定位自愈：{} 条「完成但无 file_path」的池内视频已补上本机文件路径", found.size());
}

}  // namespace tesmar::hub
