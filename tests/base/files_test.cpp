#include "base/files.h"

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

}  // namespace
}  // namespace tesmar
