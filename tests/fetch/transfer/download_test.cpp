#include "fetch/transfer/download.h"

#include "base/digest.h"
#include "base/text.h"
#include "fetch/transfer/file_name.h"
#include "fixture.h"
#include "platform/tasks.h"

namespace tesmar::fetch {
namespace {

using testing::UnorderedElementsAre;

constexpr int SIZE = 3002;

struct Download : Transfer {
  Download() {
    settings.min_part_bytes = 1000;
    server.put("old", old_version);
    server.put("new", new_version);
  }

  // The content of the download, which was planned when the address gave the old version.
  std::string get(const std::string& target, bool has_ranges = true) {
    const Rendition rendition{
        server.url(target), SIZE, {'"' + sha1_hex(planned) + '"'}, has_ranges};
    const Plan plan{WORK, "猫", 7, true, rendition};
    const fs::path working =
        download(hosts, own, plan, folder, time.clock(), [&](int64_t got) { last = got; });
    // Named as the pipeline names it once it has been checked.
    replace_file(working, output_of(working));
    return read_file(output_of(working));
  }

  const std::string old_version = test::mp4_bytes(SIZE, 1);
  const std::string new_version = test::mp4_bytes(SIZE, 2);
  std::string planned = old_version;
  test::TempDir root;
  OwnFiles own{root / "work-files.json"};
  const fs::path folder = root / "batch";
  test::FakeClock time;
  int64_t last = 0;
};

TEST_F(Download, SplitsWhenTheSizeAndTheServerAllowAndNeverReplacesAFile) {
  EXPECT_EQ(get("old"), old_version);
  EXPECT_THAT(requested("Range"),
              UnorderedElementsAre("bytes=0-999", "bytes=1000-1999", "bytes=2000-3001"));
  EXPECT_EQ(last, SIZE);

  EXPECT_EQ(get("old", false), old_version);
  // Nor one that is being checked.
  const std::string stem = fmt::format("07_猫_{}_原画", WORK);
  root.write("batch/" + stem + "_120000_1.mp4.part", "");
  settings.max_parts = 1;
  EXPECT_EQ(get("old"), old_version);
  EXPECT_THAT(requested("Range"), ElementsAre("", ""));

  EXPECT_THAT(test::names_in(folder),
              ElementsAre(stem + ".mp4", stem + "_120000.mp4", stem + "_120000_1.mp4.part",
                          stem + "_120000_2.mp4"));
}

TEST_F(Download, ResumesWhereAConnectionBroke) {
  EXPECT_EQ(get("old?cut=300&from=2000"), old_version);
  EXPECT_THAT(requested("Range"),
              UnorderedElementsAre("bytes=0-999", "bytes=1000-1999", "bytes=2000-3001",
                                   "bytes=2300-3001", "bytes=2600-3001", "bytes=2900-3001"));
  EXPECT_EQ(get("old?cut=2000", false), old_version);
  EXPECT_THAT(requested("Range"), ElementsAre("", "bytes=2000-3001"));
}

TEST_F(Download, StartsOverRatherThanJoinWhatDoesNotBelongTogether) {
  EXPECT_EQ(get("old?ranges=no"), old_version);
  EXPECT_EQ(get("old?ranges=open"), old_version);
  EXPECT_EQ(get(server.changing("old?cut=500", 1, "old?ranges=no"), false), old_version);
  EXPECT_EQ(get(server.changing("old", 2, "new")), new_version);
  EXPECT_EQ(get(server.changing("old?cut=500", 1, "new"), false), new_version);

  const Validators monday{.last_modified = "Monday"};
  EXPECT_TRUE(monday.contradict({"tag", "Tuesday"}));
  EXPECT_FALSE(monday.contradict({"tag", ""}));
}

TEST_F(Download, AFailureHasItsCodeAndLeavesNothing) {
  server.put("longer", test::mp4_bytes(SIZE + 1));
  server.put("page", std::string(SIZE, '<'));
  struct Row {
    std::string target;
    bool has_ranges;
    const char* code;
  };
  for (const Row& row :
       std::vector<Row>{{"old?cut=100", true, "PART_FAILED"},
                        {"old?cut=100", false, "INCOMPLETE"},
                        {"old?status=503", false, "NETWORK"},
                        {"old?status=200", true, "SIZE_MISMATCH"},
                        {server.changing("old", 2, "longer"), true, "SIZE_MISMATCH"},
                        {"longer?omit=Content-Length", false, "SIZE_MISMATCH"},
                        {"page", true, "BAD_MP4"},
                        {"old?to=https://evil.test/old", true, "DOMAIN_REJECTED"}}) {
    EXPECT_EQ(code_of([&] { get(row.target, row.has_ranges); }), row.code) << row.target;
    EXPECT_THAT(test::names_in(folder), IsEmpty()) << row.target;
  }
}

TEST_F(Download, ALaterAttemptGoesOnFromTheSegmentsThatArrivedUnlessTheFileHasChanged) {
  const auto break_off = [&] {
    EXPECT_EQ(test::failure_of([&] { get("old?cut=100&from=2000"); }),
              "Fail: 分片下载未完成（1/3 段），重试可续传。");
    server.take_requests();
  };
  break_off();
  EXPECT_EQ(get("old"), old_version);
  EXPECT_THAT(requested("Range"), ElementsAre("bytes=2400-3001"));

  break_off();
  planned = new_version;
  EXPECT_EQ(get("new"), new_version);
  EXPECT_THAT(test::names_in(folder), testing::Each(testing::EndsWith(".mp4")));
}

TEST_F(Download, AShutdownEndsItAtOnceAndKeepsWhatHasArrived) {
  settings.timeout_dl = Seconds(3600);
  std::string code;
  Tasks app;
  app.once([&] { code = code_of([&] { get("old?stall=10"); }); });
  const fs::path part = folder / fmt::format("{}.mp4.part", WORK);
  ASSERT_TRUE(test::eventually([&] { return is_file(part) && file_facts(part).size == 2010; }));
  app.stop();
  EXPECT_EQ(code, "STOPPED");

  EXPECT_EQ(get("old"), old_version);
  EXPECT_THAT(requested("Range"), testing::Contains("bytes=2010-3001"));
}

TEST_F(Download, WhatAKilledAppLeftIsNotTrustedAndWhatTheUserHasIsNotTouched) {
  const fs::path part = folder / fmt::format("{}.mp4.part", WORK);
  for (const int size : {SIZE, 2 * SIZE}) {
    ASSERT_TRUE(own.claim(part));
    root.write(part.lexically_relative(root.path()), test::mp4_bytes(size, 3));
    EXPECT_EQ(get("old"), old_version);
  }
  EXPECT_THAT(test::names_in(folder), testing::Each(testing::EndsWith(".mp4")));

  // As a browser names its own download of the video. The app's parts go elsewhere, and resume
  // there.
  root.write(part.lexically_relative(root.path()), "theirs");
  EXPECT_EQ(code_of([&] { get("old?cut=100&from=2000"); }), "PART_FAILED");
  server.take_requests();
  EXPECT_EQ(get("old"), old_version);
  EXPECT_THAT(requested("Range"), ElementsAre("bytes=2400-3001"));
  EXPECT_EQ(read_file(part), "theirs");
}

TEST(OutputName, HoldsTheWorkIdOnceAndIsSafeWhateverTheTitle) {
  const std::vector<std::pair<std::string, const char*>> rows{
      {"好物\n 分享 #猫", "03_好物 分享 #猫_42"},
      {"../../etc/passwd", "03_etc_passwd_42"},
      {std::string("a\0b\\c:d\xff", 8), "03_a_b_c_d\uFFFD_42"},
      {" .. ", "03_抖音视频_42"},
      {"抖音视频_42", "03_抖音视频_42"}};
  for (const auto& [title, stem] : rows) EXPECT_EQ(output_stem(3, title, "42", false), stem);

  const std::string title = "a" + join(std::vector<std::string>(300), "😀");
  const std::string longest = output_stem(9999, title, std::string(30, '1'), true);
  EXPECT_EQ(valid_utf8(longest), longest);
  EXPECT_LE((longest + "_120000_99_audio.tmp").size(), 255U);
}

}  // namespace
}  // namespace tesmar::fetch
