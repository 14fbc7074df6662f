#pragma once

#include <cstdint>
#include <string>

#include "base/files.h"
#include "base/text.h"
#include "base/time.h"

namespace tesmar::fetch {

constexpr double MIB = 1 << 20;

// A work whose file is on disk and verified, on its way to the adaptation.
struct Downloaded {
  std::string work_id;
  fs::path path;
  std::string verdict;
  bool is_original = false;
  int64_t size = 0;  // of the rendition, before any conversion

  Seconds parse_s{0};    // resolving the work
  Seconds probe_s{0};    // choosing the rendition
  Seconds dl_s{0};       // downloading
  int64_t dl_bytes = 0;  // an original that was thrown away included

  void add_to_verdict(const std::string& note) { verdict = trim(verdict + " " + note); }
};

}  // namespace tesmar::fetch
