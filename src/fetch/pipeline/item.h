#pragma once

#include <optional>
#include <string>

#include "fetch/pipeline/downloaded.h"
#include "fetch/pipeline/parts.h"

namespace tesmar::fetch {

// One source of a batch.
struct Item {
  std::string source;
  std::string slot;
  int seq = 0;      // its place in the batch, from 1
  fs::path folder;  // where its file goes
};

// Takes a source to a verified file: the original rendition when there is a sound one, else the
// best transcode. A failure goes to the log and the work's task, and gives nothing.
std::optional<Downloaded> process_one(const PipelineParts& parts, const Settings& settings,
                                      const Item& item);

}  // namespace tesmar::fetch
