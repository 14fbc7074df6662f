#include "fetch/media/mux.h"

#include "fixture.h"

namespace tesmar::fetch {
namespace {

struct Mux : Media {
  Mux() { test::make_clip(video, {.seconds = 3, .sound = false}); }

  // An address is a file below the root.
  std::optional<std::string> mux(const std::vector<std::string>& urls) {
    return mux_audio(tools, own, video, urls, [&](const std::string& url, const fs::path& file) {
      fetched.push_back(url);
      return is_file(root / url) &&
             fs::copy_file(root / url, file, fs::copy_options::overwrite_existing);
    });
  }

  std::vector<std::string> fetched;
};

TEST_F(Mux, TakesTheFirstTrackThatCoversTheVideo) {
  root.write("noise", std::string(2000, 'x'));
  test::make_clip(root / "short", {.size = "", .seconds = 1});
  test::make_clip(root / "long", {.size = "", .seconds = 5});

  EXPECT_EQ(mux({"gone", "short", "noise", "long", "spare"}), "aac128k");
  EXPECT_THAT(fetched, ElementsAre("gone", "short", "noise", "long"));
  EXPECT_TRUE(ffprobe_has_audio(tools, video));
  EXPECT_NEAR(ffprobe_video(tools, video)->duration, 3, 0.2);
  EXPECT_THAT(files(), ElementsAre("clip.mp4"));
}

TEST_F(Mux, NoDoubtfulResultReplacesTheVideo) {
  const std::string silent = read_file(video);
  root.write("track", std::string(2000, 'x'));
  const fs::path good = test::make_clip(root / "good", {.seconds = 3});
  const std::string once = (root / "once").native();
  for (const std::string& script :
       {fmt::format(R"(cp {} "$out"; exit 1)", good.native()),
        fmt::format(R"(cp {} "$out")", video.native()),
        // The first run leaves a result and fails; the second claims success and writes none.
        fmt::format(R"(mkdir {} || exit 0; cp {} "$out"; exit 1)", once, good.native())}) {
    fake("ffmpeg", script);
    EXPECT_EQ(mux({"track", "track"}), std::nullopt) << script;
    EXPECT_TRUE(read_file(video) == silent);
    EXPECT_THAT(files(), ElementsAre("clip.mp4"));
  }
}

}  // namespace
}  // namespace tesmar::fetch
