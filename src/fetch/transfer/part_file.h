#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "fetch/own_files.h"
#include "fetch/transfer/renditions.h"

namespace tesmar::fetch {

// The bytes of a stretch that have yet to arrive: from `next` up to, but not including, `end`.
struct Segment {
  int64_t next = 0;
  int64_t end = 0;

  int64_t missing() const { return end - next; }
  bool done() const { return next == end; }
};

// A download on its way. It is deleted with this object unless it was finished, or kept together
// with a note of what it lacks. Every file that it makes is the app's own.
class PartFile {
 public:
  // `path` has been claimed.
  PartFile(OwnFiles& own, fs::path path);
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile();

  // What an earlier attempt at this very version still lacked. Without one the file is emptied,
  // and so is the result.
  std::vector<Segment> resume(const Rendition& rendition);
  // Several threads may write different parts at once. Now and then one of them puts what has
  // arrived on disk while the others go on, so that finishing has little left to wait for.
  void write_at(int64_t offset, std::string_view bytes);
  std::string head() const;

  // Only a file whose version can be told apart from the next one is kept.
  void keep(const Rendition& rendition, std::span<const Segment> segments);
  void finish(const fs::path& target);

 private:
  fs::path note_path() const { return path_.native() + ".json"; }

  void sync();

  OwnFiles& own_;
  fs::path path_;
  File file_;
  bool kept_ = false;
  std::atomic<int64_t> unsynced_{0};  // bytes written since a sync began
  std::atomic<bool> syncing_{false};
  // A failed sync is told only once, so the file is known to lack what it may have lost.
  std::atomic<bool> sync_failed_{false};
};

}  // namespace tesmar::fetch
