#pragma once

#include <mutex>
#include <vector>

#include "base/files.h"

namespace tesmar::fetch {

// The folders in which a batch is at work, noted in a file of the app's: a start after a kill
// then clears away what the work there left half done. Safe from any thread.
class WorkFolders {
 public:
  explicit WorkFolders(fs::path file) : file_(std::move(file)) {}

  // Before the first file of a batch goes there. Best effort: all that a lost note costs is what
  // a kill may leave behind.
  void add(const fs::path& folder);
  // Once a batch has ended, which leaves nothing half done.
  void clear();
  // Removes from each noted folder what no task will use, and forgets them. Only while no batch
  // runs, since the files of a running one look just the same.
  void sweep();

 private:
  struct Noted {
    fs::path folder;
    fs::file_time_type since;  // when the batch began to work there
  };
  void save() const;

  const fs::path file_;
  std::mutex mutex_;  // guards folders_ and the file
  std::vector<Noted> folders_;
};

// What work on downloads leaves in `folder` when it is cut off: files under working names, parts
// that cannot be resumed, and conversions beside their finished video. A batch may work in a
// folder that holds the user's own files too, so only names that the work gives and files written
// since `since` are taken.
void remove_leftovers(const fs::path& folder, fs::file_time_type since);

}  // namespace tesmar::fetch
