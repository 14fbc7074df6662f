#pragma once

#include <mutex>
#include <set>
#include <string>

#include "base/files.h"

namespace tesmar::fetch {

// The working files that the app makes beside the user's own (parts, resume notes, sound tracks,
// conversions), each noted in a file of the app's before it exists, so that a start after a kill
// clears away what the work left and nothing else: whatever its name, a file that the app did not
// make stays. Safe from any thread.
class OwnFiles {
 public:
  // Reads what an earlier run noted.
  explicit OwnFiles(fs::path file);

  // Before `path` is made. False, noting nothing, when something that the app did not make is
  // there already, which the work must then leave alone. Best effort: all that a lost note costs
  // is what a kill may leave behind.
  bool claim(const fs::path& path);
  bool owns(const fs::path& path) const;
  // Once `path` is gone, or has become a result under another name.
  void forget(const fs::path& path);
  // Removes what no task will use: all but parts that can be resumed, with their notes, also what
  // the file came to note since it was read. Only while no batch runs, since the files of a running
  // one look just the same.
  void sweep();

 private:
  // Adds what the file notes.
  void load();
  void save() const;

  const fs::path file_;
  mutable std::mutex mutex_;  // guards noted_ and the file
  std::set<std::string> noted_;
};

}  // namespace tesmar::fetch
