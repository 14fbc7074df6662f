#include "siblings/backup.h"

#include "base/error.h"
#include "base/regex.h"
#include "platform/sqlite.h"

namespace tesmar::siblings {
namespace {

constexpr size_t COPIES_KEPT = 7;

// Never `fresh` itself, which a clock set back would make look the oldest.
void remove_old_copies(const fs::path& fresh, const std::string& stem) {
  static const Regex copy_name(R"((.+)-[0-9]{8}\.db)");
  std::vector<fs::path> others;
  for (const fs::path& file : list_folder(fresh.parent_path())) {
    const auto name = copy_name.match_whole(file.filename().native());
    if (name && (*name)[1] == stem && file != fresh) others.push_back(file);
  }
  for (size_t i = 0; i + COPIES_KEPT <= others.size(); ++i) remove_file(others[i]);
}

std::optional<fs::path> back_up(const fs::path& database, const fs::path& folder,
                                const std::string& day) {
  const std::string stem = database.stem();
  fs::path copy = folder / (stem + "-" + day + ".db");
  if (is_file(copy)) return std::nullopt;
  AtomicFile file(copy, OWNER_ONLY);
  Connection(database, Connection::IfMissing::fail).copy_to(file.temporary_path());
  file.commit();
  remove_old_copies(copy, stem);
  return copy;
}

}  // namespace

std::optional<fs::path> daily_backup(const fs::path& main_database, const Clock& clock) {
  const fs::path folder = main_database.parent_path() / "backups";
  const std::string day = clock.format("%Y%m%d");
  make_owner_only_folder(folder);
  for (const fs::path& file : list_folder(folder)) {
    // Left by a hub that was killed while it copied.
    if (file.extension().native().starts_with(".part")) remove_file(file);
  }

  std::optional<fs::path> copy = back_up(main_database, folder, day);
  for (const fs::path& file : list_folder(main_database.parent_path())) {
    if (file.extension() != ".db" || file == main_database) continue;
    try {
      back_up(file, folder, day);
    } catch (const Error&) {
      if (is_file(file)) throw;  // one that went meanwhile needs no copy, and is not made again
    }
  }
  return copy;
}

}  // namespace tesmar::siblings
