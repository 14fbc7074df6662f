#pragma once

#include "base/files.h"

namespace tesmar::fuzz {

// While one exists, an attempt to create a file or a folder outside `root` ends the program, before
// anything is created. One at a time.
class Confinement {
 public:
  explicit Confinement(const fs::path& root);
  Confinement(const Confinement&) = delete;
  Confinement& operator=(const Confinement&) = delete;
  ~Confinement();
};

}  // namespace tesmar::fuzz
