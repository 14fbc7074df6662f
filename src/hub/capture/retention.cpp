/*
 * Walks the raw and log folders with one shared cutoff time and removes the files that carry the
 * expected prefix and were last modified before it.
 */
#include "hub/capture/retention.h"

namespace tesmar::hub {
namespace {

int remove_older(const fs::path& folder, std::string_view prefix, double cutoff) {
  int removed = 0;
  for (const fs::path& file : list_folder(folder)) {
    if (!file.filename().native().starts_with(prefix) || !is_file(file)) continue;
    // A file that went meanwhile needs no removing.
    const std::optional<FileFacts> facts = try_file_facts(file);
    if (facts && facts->modified < cutoff && remove_file(file)) ++removed;
  }
  return removed;
}

}  // namespace

void archive_cleanup(const Paths& paths, const Clock& clock, const Log& log, int days) {
  // With `days` at 0 the cutoff is the present moment, so each matching file modified earlier
  // goes.
  const double cutoff = clock.now() - days * SECONDS_PER_DAY;
  const int removed = remove_older(paths.raw_dir(), "raw-", cutoff) +
                      remove_older(paths.logs_dir(), "sample-", cutoff);
  if (removed > 0) log("存档滚动清理：删除 {} 个超 {} 天文件", removed, days);
}

}  // namespace tesmar::hub
