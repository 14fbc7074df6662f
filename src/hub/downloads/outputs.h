#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "hub/config.h"
#include "hub/log.h"
#include "store/database.h"
#include "store/pool_folders.h"

namespace tesmar::hub {

// Finds the files of downloaded videos on this PC. Keeps no state but the roots that it has used;
// safe from any thread.
class Outputs {
 public:
  // `app_downloads` is where the download app saves when it is given no folder.
  Outputs(store::Database& db, const store::PoolFolders& folders, Config& config,
          fs::path app_downloads)
      : db_(db), folders_(folders), config_(config), app_downloads_(std::move(app_downloads)) {}

  // In the order in which they are searched, absolute and without repeats. They need not exist.
  std::vector<fs::path> kavri_search_roots() const;
  // Recorded files keep their paths when the user moves the root, so a root that the hub has used
  // stays allowed. The default root always is. Best effort.
  void remember_root(const fs::path& root) const;

  // For each video the newest ".mp4" whose name holds its id, from the first folder that has one:
  // the batch's own, if given, then the roots. One walk serves any number of videos.
  using Files = std::unordered_map<std::string, fs::path>;
  Files kavri_locate_output(const std::string& batch_dir,
                            const std::vector<std::string>& video_ids) const;

  struct Lookup {
    std::optional<fs::path> file;  // with links resolved
    std::string reason;            // for the user, when there is none
  };
  // The only way by which a client gets to a file. It never leaves the roots, because peers can
  // write a video's stored path.
  Lookup find_video_file(const std::string& product_id, const std::string& video_id) const;

  // Records the files of finished videos that have none, where this PC has them.
  void kavri_file_selfheal(const Log& log) const;

 private:
  // The search roots and every root that the hub has used.
  std::vector<fs::path> allowed_roots() const;

  store::Database& db_;
  const store::PoolFolders& folders_;
  Config& config_;
  const fs::path app_downloads_;
};

}  // namespace tesmar::hub
