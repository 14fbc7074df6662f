/*
 * Backs up the databases of a folder under a fake clock and checks what the copies hold and how
 * many are kept. One call copies each database beside the one it is given, and a second call on
 * the same day does nothing.
 */
#include "siblings/backup.h"

#include <thread>

#include "platform/sqlite.h"
#include "support/basics.h"

namespace tesmar::siblings {
namespace {

TEST(Backup, CopiesWhatIsCommittedOnceADayAndKeepsSeven) {
  const test::TempDir data;
  test::FakeClock time("2025-03-01 08:00:00");
  Connection live(data / "tesmar.db");
  // In WAL mode a committed row may still lie outside the main file, so copying that file alone
  // could miss it.
  live.execute_script("PRAGMA journal_mode=WAL; CREATE TABLE t(n); INSERT INTO t VALUES (1)");
  Connection(data / "qc-hist.db").execute("CREATE TABLE h(n)");
  // This transaction stays open throughout, so the 2 must not turn up in a copy.
  live.execute_script("BEGIN; INSERT INTO t VALUES (2)");
  // The remains of a copy that was cut short; the count of 14 below shows that they are cleared
  // away.
  data.write("backups/.1234.part", "cut short");

  for (int day = 1; day <= 9; ++day, time.advance(SECONDS_PER_DAY)) {
    EXPECT_EQ(daily_backup(data / "tesmar.db", time.clock()),
              data / fmt::format("backups/tesmar-2025030{}.db", day));
    EXPECT_FALSE(daily_backup(data / "tesmar.db", time.clock()));
  }
  const std::vector<fs::path> copies = list_folder(data / "backups");
  // Two databases with seven days each. Days 1 and 2 have gone, so the oldest copy is of 3 March.
  ASSERT_EQ(copies.size(), 14);
  EXPECT_EQ(copies.front().filename(), "qc-hist-20250303.db");
  EXPECT_THAT(Connection(copies.back()).column<int64_t>("SELECT n FROM t"), ElementsAre(1));
}

TEST(Backup, ADatabaseThatGoesMeanwhileIsNotMadeAgain) {
  const test::TempDir data;
  const test::FakeClock time;
  Connection(data / "tesmar.db").execute("CREATE TABLE t(n)");
  std::vector<fs::path> others;
  for (int i = 0; i < 100; ++i) others.push_back(data.write(fmt::format("other-{:03}.db", i), ""));
  // Once the copies have begun, the files go from the last, ahead of them.
  std::jthread remover([&] {
    EXPECT_TRUE(test::eventually([&] { return is_file(data / "backups/other-000-20250310.db"); }));
    for (auto file = others.rbegin(); file != others.rend(); ++file) remove_file(*file);
  });
  EXPECT_EQ(test::failure_of([&] { daily_backup(data / "tesmar.db", time.clock()); }), "");
  remover.join();
  // SQLite by default creates a file that it is told to open, so a late copy could bring a removed
  // database back as an empty one.
  EXPECT_THAT(list_folder(data.path()), ElementsAre(data / "backups", data / "tesmar.db"));
}

}  // namespace
}  // namespace tesmar::siblings
