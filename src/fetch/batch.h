#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fetch/suite_config.h"

namespace tesmar::fetch {

// A batch that has been accepted.
struct Batch {
  std::vector<std::string> sources;  // never empty
  std::string slot;
  std::optional<fs::path> out_dir;

  // Where its files go. To be asked anew for each source: the user may move the default meanwhile.
  fs::path folder(const SuiteConfig& config) const { return out_dir ? *out_dir : config.out_dir(); }
};

// Works through a batch, as a task of its own. It returns once nothing of the batch is at work any
// more, and soon after the task is asked to stop. Closing the batch is left to BatchStarter.
using BatchRunner = std::function<void(const Batch&)>;

}  // namespace tesmar::fetch
