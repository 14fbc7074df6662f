#pragma once

#include <string>

#include "fetch/transfer/receiver.h"

namespace tesmar::fetch {

// One file to download, and what it is named after.
struct Plan {
  std::string work_id;
  std::string title;
  int seq = 0;  // the work's place in its batch
  bool is_original = false;
  Rendition rendition;
};

// Creates the folder and returns the finished file under its working name, whose result takes the
// name of no other file. A failure (Fail, or std::system_error) leaves nothing behind, except that
// segments which did arrive stay in "<work id>.mp4.part" for the next download of that work into
// that folder. Each file it makes is claimed in `own` first.
fs::path download(const MediaHosts& hosts, OwnFiles& own, const Plan& plan, const fs::path& folder,
                  const Clock& clock, const OnProgress& on_progress);

}  // namespace tesmar::fetch
