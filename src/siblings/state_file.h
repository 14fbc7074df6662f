// A file of state that the user may have edited by hand. A missing one reads as nothing; one that
// exists but holds no JSON of the expected kind is never overwritten, so nothing in it is lost:
// while it is so, the store reads as empty and refuses every change, until the user mends or
// removes the file.
#pragma once

#include <optional>
#include <string>

#include "base/files.h"
#include "base/json.h"

namespace tesmar::siblings {

class GuardedFile {
 public:
  enum class Kind { object, array };

  // `shown` names the file in messages.
  GuardedFile(fs::path path, std::string shown, Kind kind)
      : path_(std::move(path)), shown_(std::move(shown)), kind_(kind) {}

  const fs::path& path() const { return path_; }
  // What was stored, or nothing when the file is missing or damaged.
  std::optional<Json> open();
  // Before a change: nothing to do when the file was sound; else what it holds now that it may have
  // been mended. Throws a "ValueError" that says what to do while it is damaged, also when that
  // happened after it was opened.
  std::optional<Json> before_change();
  // Why the file could not be used when it was opened, or "".
  const std::string& problem() const { return problem_; }

 private:
  // Nothing when the file is missing; throws while it cannot be used.
  std::optional<Json> read() const;

  fs::path path_;
  std::string shown_;
  Kind kind_;
  std::string problem_;
  bool damaged_ = false;
};

}  // namespace tesmar::siblings
