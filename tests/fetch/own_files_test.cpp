#include "fetch/own_files.h"

#include "support/basics.h"
#include "support/media.h"

namespace tesmar::fetch {
namespace {

// What a batch cut off by a kill leaves in a folder that it shares with the user: what the app made
// there, under the names that the work gives, and the user's own files, some of them under the
// same kind of names, written before, during or after the work.
TEST(OwnFiles, AStartRemovesWhatTheAppMadeAndNoTaskWillUseAndNothingElse) {
  const test::TempDir root;
  const fs::path note = root / "work-files.json";
  struct Case {
    const char* name;
    bool made_by_app;
    bool stays;
  };
  const std::vector<Case> cases{
      // A video being checked, its sound track and its mux.
      {"a/01_x_7300000000000000001_原画.mp4.part", true, false},
      {"a/01_x_7300000000000000001_原画_audio.tmp", true, false},
      {"a/01_x_7300000000000000001_原画_mux.mp4.part", true, false},
      // A part that can be resumed, one whose note is gone, a note whose part is gone, and the
      // half-written note of another.
      {"a/7300000000000000002.mp4.part", true, true},
      {"a/7300000000000000002.mp4.part.json", true, true},
      {"a/7300000000000000003.mp4.part", true, false},
      {"a/7300000000000000004.mp4.part.json", true, false},
      {"a/.0123456789abcdef.part", true, false},
      // A conversion beside the finished video, which is the user's now.
      {"a/02_y_7300000000000000005_916.mp4", true, false},
      {"a/02_y_7300000000000000005.mp4", false, true},
      {"a/03_z_7300000000000000006_h264.mp4", true, false},
      {"b/04_w_7300000000000000007_l720.mp4", true, false},
      // The user's, whatever their names.
      {"a/01_mine.mp4.part", false, true},
      {"a/7312345678.mp4.part", false, true},
      {"a/7312345678.mp4.part.json", false, true},
      {"a/03_clip_audio.tmp", false, true},
      {"a/2024_trip.mp4", false, true},
      {"a/2024_trip_916.mp4", false, true},
      {"a/2024_trip_h264.mp4", false, true},
      {"a/05_old_7300000000000000008_原画_audio.tmp", false, true},
      {"a/.fedcba9876543210.part", false, true},
      {"a/notes.txt", false, true},
      {"b/01_x_7300000000000000001.mp4.part", false, true},
  };
  OwnFiles own(note);
  for (const Case& file : cases) {
    if (file.made_by_app) {
      ASSERT_TRUE(own.claim(root / file.name)) << file.name;
    }
    root.write(file.name, "");
  }
  // A name that the user took first is no longer the app's to take.
  EXPECT_FALSE(own.claim(root / "a/01_mine.mp4.part"));

  OwnFiles(note).sweep();  // as the next start finds the note
  for (const Case& file : cases) EXPECT_EQ(is_file(root / file.name), file.stays) << file.name;

  // The resumable part stays the app's, until it is gone.
  OwnFiles later(note);
  EXPECT_TRUE(later.owns(root / "a/7300000000000000002.mp4.part"));
  EXPECT_FALSE(later.owns(root / "a/01_mine.mp4.part"));
  remove_file(root / "a/7300000000000000002.mp4.part");
  later.sweep();
  EXPECT_FALSE(is_file(root / "a/7300000000000000002.mp4.part.json"));
  EXPECT_FALSE(path_exists(note));
}

// A start reads the note before it ends the instance that it takes over, which works on until then.
TEST(OwnFiles, AStartRemovesWhatAnEarlierInstanceMadeWhileItWasBeingTakenOver) {
  const test::TempDir root;
  const fs::path note = root / "work-files.json";
  OwnFiles earlier(note);
  ASSERT_TRUE(earlier.claim(root / "a/01_x_7300000000000000001_原画.mp4.part"));
  root.write("a/01_x_7300000000000000001_原画.mp4.part", "");
  OwnFiles later(note);
  ASSERT_TRUE(earlier.claim(root / "a/01_x_7300000000000000001_原画_audio.tmp"));
  root.write("a/01_x_7300000000000000001_原画_audio.tmp", "");
  later.sweep();
  EXPECT_THAT(test::names_in(root / "a"), testing::IsEmpty());
  EXPECT_FALSE(path_exists(note));
}

TEST(OwnFiles, ANameIsNotedBeforeItIsMadeAndForgottenOnceItIsGone) {
  const test::TempDir root;
  const fs::path note = root / "work-files.json";
  OwnFiles own(note);
  const fs::path part = root / "a.mp4.part";
  ASSERT_TRUE(own.claim(part));
  EXPECT_TRUE(OwnFiles(note).owns(part));  // a kill now leaves nothing unnoted
  EXPECT_TRUE(own.claim(part));            // the app may take up its own file again
  own.forget(part);
  EXPECT_FALSE(OwnFiles(note).owns(part));
  EXPECT_FALSE(path_exists(note));

  // A link is something there too, even where it leads nowhere.
  fs::create_symlink(root / "nowhere", root / "link");
  EXPECT_FALSE(own.claim(root / "link"));

  // A start may work in another folder, where a relative name would be another file.
  const fs::path relative = "not-made/b.mp4.part";
  ASSERT_TRUE(own.claim(relative));
  EXPECT_EQ(read_file(note), dump_json(JsonArray{(fs::current_path() / relative).native()}));
  EXPECT_TRUE(own.owns(fs::current_path() / relative));
  own.forget(relative);
  EXPECT_FALSE(path_exists(note));
  write_atomically(note, dump_json(JsonArray{relative.native(), part.native()}));
  EXPECT_FALSE(OwnFiles(note).owns(relative));
  EXPECT_TRUE(OwnFiles(note).owns(part));
}

}  // namespace
}  // namespace tesmar::fetch
