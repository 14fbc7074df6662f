#include "hub/leftovers.h"

#include "base/error.h"
#include "base/temporary.h"

namespace tesmar::hub {
namespace {

// Far longer than any work on a file may take, since the app may be running.
constexpr Seconds ABANDONED_AFTER{SECONDS_PER_DAY};
constexpr Seconds SWEEP_PAUSE{SECONDS_PER_DAY};

// False for a file that is gone: it was committed meanwhile, and the sweep goes on.
bool is_older(const fs::path& file, double cutoff) {
  const std::optional<FileFacts> facts = try_file_facts(file);
  return facts && facts->modified < cutoff;
}

void remove_leftovers(const fs::path& folder, double cutoff, const Log& log) {
  walk_files(folder, [&](const fs::path& file) {
    if (this_task::stop_requested()) throw Error("Cancelled", "the sweep was stopped");
    if (is_temporary(file) && is_older(file, cutoff) && remove_file(file)) {
      log("已清理中断残留的临时文件：{}", file.string());
    }
  });
}

}  // namespace

void start_leftover_sweep(Tasks& tasks, const Paths& paths, const store::PoolFolders& folders,
                          const Clock& clock, const Log& log) {
  tasks.repeat(
      {.every = SWEEP_PAUSE},
      [&] {
        const double cutoff = clock.now() - ABANDONED_AFTER.count();
        const fs::path pool = folders.pool_root();
        remove_leftovers(paths.root, cutoff, log);
        if (!is_within(pool, paths.root)) remove_leftovers(pool, cutoff, log);
      },
      log.on_failure("临时文件清理异常: "));
}

}  // namespace tesmar::hub
