#include "base/files.h"

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "support/basics.h"

namespace tesmar {
namespace {

using namespace std::string_literals;

TEST(Files, AReplacementIsWholeOrLeavesNoTrace) {
  const test::TempDir folder;
  const fs::path file = folder.write("state.json", "old");
  fs::permissions(file, OWNER_ONLY);

  AtomicFile(file).write("abandoned");
  EXPECT_EQ(read_file(file), "old");
  write_atomically(file, "new");
  EXPECT_EQ(read_file(file), "new");
  EXPECT_EQ(fs::status(file).permissions(), OWNER_ONLY);
  EXPECT_THAT(list_folder(folder.path()), ElementsAre(file));
}

TEST(Files, APathHoldingNulNamesNothing) {
  const test::TempDir folder;
  const fs::path cut = folder.write("secret", "x").native() + "\0.zip"s;
  EXPECT_FALSE(is_file(cut));
  EXPECT_FALSE(try_read_file(cut));
  EXPECT_THROW(write_atomically(cut, ""), std::system_error);
  EXPECT_THROW(make_folders(folder / "a\0b"s), std::system_error);
}

TEST(Files, ContainmentFollowsLinksAndWholeNames) {
  const test::TempDir folder;
  folder.write("pools/a.mp4", "");
  fs::create_symlink(folder.write("pools-2/b.mp4", ""), folder / "pools/link.mp4");
  EXPECT_TRUE(is_within(folder / "pools/new/c.mp4", folder / "pools/"));
  for (const char* outside : {"pools-2/b.mp4", "pools/link.mp4", "pools/new/../../x"}) {
    EXPECT_FALSE(is_within(folder / outside, folder / "pools")) << outside;
  }
}

// A link may lead anywhere, so what it leads to is not ours to change.
TEST(Files, OwnerOnlyTakesTheOthersRightsBelowAFolderAndLeavesLinksAlone) {
  const test::TempDir folder;
  const auto mode = [](const fs::path& path) {
    return static_cast<int>(fs::symlink_status(path).permissions());
  };
  const fs::path outside = folder.write("outside.txt", "");
  const fs::path data = folder / "data";
  const fs::path file = folder.write("data/tesmar.db", "");
  const fs::path read_only = folder.write("data/sub/old.db", "");
  fs::permissions(outside, static_cast<fs::perms>(0644));
  fs::permissions(file, static_cast<fs::perms>(0664));
  fs::permissions(read_only, static_cast<fs::perms>(0444));
  fs::permissions(data / "sub", static_cast<fs::perms>(0775));
  fs::create_symlink(outside, data / "link");
  fs::create_symlink(folder.path(), data / "sub/up");

  EXPECT_THAT(make_tree_owner_only(data), IsEmpty());
  EXPECT_EQ(mode(data), 0700);
  EXPECT_EQ(mode(data / "sub"), 0700);
  EXPECT_EQ(mode(file), 0600);
  EXPECT_EQ(mode(read_only), 0400);
  EXPECT_EQ(mode(outside), 0644);
  EXPECT_NE(mode(folder.path()), 0700);
  EXPECT_THAT(make_tree_owner_only(folder / "none"), IsEmpty());
  EXPECT_NO_THROW(make_owner_only(folder / "none"));

  make_owner_only_folder(folder / "new/backups");
  EXPECT_EQ(mode(folder / "new/backups"), 0700);
  EXPECT_NE(mode(folder / "new"), 0700) << "the folders above are not its own";

  // The folder itself may be a link, or a link to one, to a store on another disk.
  make_folders(folder / "disk/logs");
  fs::permissions(folder / "disk/logs", static_cast<fs::perms>(0755));
  fs::create_directory_symlink("disk/logs", folder / "moved");
  fs::create_directory_symlink("moved", folder / "logs");
  EXPECT_THAT(make_tree_owner_only(folder / "logs"), IsEmpty());
  EXPECT_EQ(mode(folder / "disk/logs"), 0700);
  EXPECT_NE(mode(folder / "disk"), 0700);
  fs::create_directory_symlink("gone", folder / "lost");
  EXPECT_THAT(make_tree_owner_only(folder / "lost"), ElementsAre(folder / "lost"));
}

// The file size limit stands in for a full disk: writes past it fail with EFBIG.
TEST(Files, AppendsFromManyThreadsKeepWholeRecordsWhenTheDiskFills) {
  const test::TempDir folder;
  const fs::path log = folder / "logs/day.log";
  const auto ignored_signal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit earlier{};
  getrlimit(RLIMIT_FSIZE, &earlier);
  const rlimit small{32 << 10, earlier.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  constexpr int WRITERS = 8;
  std::atomic<int> appended = 0;
  {
    std::vector<std::jthread> writers;
    writers.reserve(WRITERS);
    for (int writer = 0; writer < WRITERS; ++writer) {
      writers.emplace_back([&, writer] {
        for (int record = 0; record < 100; ++record) {
          try {
            append_to_file(log, fmt::format("{} {} {}\n", writer, record,
                                            std::string(200 + record % 7 * 50, 'x')));
            ++appended;
          } catch (const std::system_error&) {
            // The disk is full; the record is not there.
          }
        }
      });
    }
  }
  setrlimit(RLIMIT_FSIZE, &earlier);
  std::signal(SIGXFSZ, ignored_signal);

  const std::string text = read_file(log);
  EXPECT_GT(appended, 0);
  EXPECT_EQ(std::ranges::count(text, '\n'), appended) << "every record said to be written is";
  EXPECT_TRUE(text.ends_with('\n')) << "no partial record stays";
  EXPECT_EQ(std::ranges::count(text, '\0'), 0);
}

}  // namespace
}  // namespace tesmar
