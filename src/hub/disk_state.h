#pragma once

#include <atomic>
#include <exception>
#include <optional>

#include "base/files.h"

namespace tesmar::hub {

// What the pages show about the installation's volume.
class DiskState {
 public:
  explicit DiskState(fs::path root) : root_(std::move(root)) {}

  // Raises the flag, for the life of the hub, when the error says that the disk is full or failing.
  void note_disk_error(const std::exception& error);
  bool disk_full() const { return full_; }

  // In GiB, to one decimal.
  std::optional<double> disk_free_gb() const;

 private:
  const fs::path root_;
  std::atomic<bool> full_ = false;
};

}  // namespace tesmar::hub
