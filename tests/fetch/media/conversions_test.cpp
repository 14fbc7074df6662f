#include "fetch/media/conversions.h"

#include "base/text.h"
#include "fetch/media/mux.h"
#include "fixture.h"

namespace tesmar::fetch {
namespace {

TEST_F(Media, TranscodesToEightBitsWithinFullHdAlsoWhenTheFittedSizeIsOdd) {
  test::make_clip(video, {.size = "2000x130", .options = test::HEVC_10BIT});
  const Reworked result = transcode_to_h264(tools, own, video);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.note, "HEVC→H264 2000×130→1920×124");
  EXPECT_EQ(format_of(video), "1920×124 h264 yuv420p");
  EXPECT_TRUE(ffprobe_has_audio(tools, video));
  EXPECT_THAT(files(), ElementsAre("clip.mp4"));
  EXPECT_FALSE(own.owns(root / "batch/clip_h264.mp4"));  // a later start leaves that name alone
}

// The names are the app's, but the files are not: they stay as they are, and so does the video.
TEST_F(Media, AFileOfAnotherUnderAWorkingNameIsLeftAlone) {
  const auto mux = [&] { mux_audio(tools, own, video, {"x"}, [](auto&&...) { return false; }); };
  const std::vector<std::pair<const char*, std::function<void()>>> works{
      {"clip_h264.mp4", [&] { transcode_to_h264(tools, own, video); }},
      {"clip_916.mp4", [&] { adapt_video(tools, own, settings, video); }},
      {"clip_l720.mp4", [&] { adapt_video_landscape(tools, own, video); }},
      {"clip_audio.tmp", mux},
      {"clip_mux.mp4.part", mux}};
  for (const auto& [name, work] : works) {
    test::make_clip(video, {.size = "120x120", .sound = false, .options = test::HEVC_10BIT});
    const std::string before = read_file(video);
    const fs::path theirs = root.write(fs::path("batch") / name, "theirs");
    EXPECT_THROW(work(), std::system_error) << name;
    EXPECT_EQ(read_file(theirs), "theirs") << name;
    EXPECT_TRUE(read_file(video) == before) << name;
    remove_file(theirs);
    EXPECT_THAT(files(), ElementsAre("clip.mp4")) << name;
  }
}

TEST_F(Media, CropsOrPadsToTheTargetOfTheSettings) {
  test::make_clip(video, {.size = "120x120"});
  EXPECT_EQ(adapt_video(tools, own, settings, video).note, "裁剪 120×120→1080×1920 h264");

  settings.target = {540, 960};
  test::make_clip(video, {.size = "160x90"});
  EXPECT_EQ(adapt_video(tools, own, settings, video).note, "补边 160×90→540×960 h264");
  EXPECT_EQ(format_of(video), "540×960 h264 yuv420p");
}

TEST_F(Media, AFileNameIsNeverAnOptionOrAProtocol) {
  const fs::path earlier = fs::current_path();
  fs::current_path(video.parent_path());
  for (const char* name : {"-x.mp4", "concat:x.mp4"}) {
    test::make_clip(name, {.size = "200x80"});
    EXPECT_EQ(adapt_video_landscape(tools, own, name).note, "等比放大 200×80→1280×720 h264");
  }
  fs::current_path(earlier);
  EXPECT_THAT(files(), ElementsAre("-x.mp4", "concat:x.mp4"));
}

TEST_F(Media, AGpuIsLeftOutOnceItFailedWhereTheCpuEncoded) {
  const fs::path runs = root / "runs";
  const fs::path ffmpeg = find_program("ffmpeg").value();
  const auto count = [&](std::string_view encoder) {
    const std::vector<std::string> lines = split(trim(read_file(runs)), "\n");
    return std::ranges::count_if(
        lines, [&](const std::string& line) { return line.find(encoder) != std::string::npos; });
  };

  fake("ffmpeg", fmt::format("echo \"$@\" >>{}; exit 1", runs.native()));
  test::make_clip(video, {.size = "200x80"});
  EXPECT_FALSE(adapt_video_landscape(tools, own, video).ok);  // no encoder worked: nothing learnt

  fake("ffmpeg", fmt::format(R"(echo "$@" >>{}; case "$*" in *h264_nvenc*) exit 1;; esac
                                exec {} "$@")",
                             runs.native(), ffmpeg.native()));
  for (int round = 0; round < 2; ++round) {
    test::make_clip(video, {.size = "200x80"});
    EXPECT_TRUE(adapt_video_landscape(tools, own, video).ok);
  }
  EXPECT_EQ(count("h264_nvenc"), 4);
  EXPECT_EQ(count("libx264"), 4);
}

// With tools that only pretend, so that each way of failing is quick to reach.
struct Rework : Media {
  Rework() {
    root.write("batch/clip.mp4", "the only copy");
    fake("ffprobe",
         R"(echo '{"streams": [{"width": 1280, "height": 720, "codec_name": "hevc"}]}')");
  }

  void expect_failure(const Reworked& result, const std::string& note) const {
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.note, note);
    EXPECT_EQ(read_file(video), "the only copy");
    EXPECT_THAT(files(), ElementsAre("clip.mp4"));
  }
};

TEST_F(Rework, TriesEachEncoderInTurnAndReportsTheLastFailure) {
  const fs::path runs = root / "runs";
  fake("ffmpeg", fmt::format(R"(echo "$@" >>{}; head -c 10240 /dev/zero >"$out"
                                printf '%0500d%0300d' 1 2 | tr 0 x >&2)",
                             runs.native()));
  expect_failure(adapt_video_landscape(tools, own, video),
                 "ffmpeg 横版放大失败: " + std::string(120, 'x'));

  const auto run = [&](const char* encoder) {
    return fmt::format(
        "-y -i {0}/clip.mp4 -vf scale=1280:720:force_original_aspect_ratio=decrease,"
        "pad=1280:720:(ow-iw)/2:(oh-ih)/2:black,format=yuv420p -c:v {1} -b:v 3000k -maxrate 6M "
        "-bufsize 12M -c:a aac -b:a 128k -ar 48000 -map_metadata -1 {0}/clip_l720.mp4",
        video.parent_path().native(), encoder);
  };
  EXPECT_THAT(
      split(trim(read_file(runs)), "\n"),
      ElementsAre(run("h264_nvenc -preset p4 -movflags +faststart"), run("h264_nvenc -preset p4"),
                  run("libx264 -preset veryfast -movflags +faststart"),
                  run("libx264 -preset veryfast")));
}

TEST_F(Rework, KeepsTheInputWheneverTheResultCannotBeTrusted) {
  fake("ffmpeg", R"(head -c 20000 /dev/zero >"$out"; printf broke >&2; exit 1)");
  expect_failure(adapt_video(tools, own, settings, video), "ffmpeg 补边失败: broke");

  fake("ffmpeg", R"(head -c 20000 /dev/zero >"$out")");
  expect_failure(transcode_to_h264(tools, own, video), "转码后位深/尺寸校验未通过");
  expect_failure(adapt_video(tools, own, settings, video), "适配后比例校验未通过");

  fake("ffmpeg", "exec sleep 60");
  const auto hurried = [](Dimensions) {
    return Recipe{.suffix = "_x.mp4", .limit = Seconds(0.05)};
  };
  expect_failure(rework(tools, own, video, "", hurried), "ffmpeg 失败: ffmpeg 超时");

  fake("ffprobe", "echo {}");
  expect_failure(adapt_video(tools, own, settings, video), "宽高读取失败");
  fake("ffprobe", "");
  expect_failure(adapt_video(tools, own, settings, video), "ffprobe 失败，跳过适配");
  remove_file(root / "tools/ffmpeg");
  const test::ScopedVariable no_tools("PATH", "/nowhere");
  expect_failure(transcode_to_h264(tools, own, video), "本机无 ffmpeg，跳过转码");
}

TEST_F(Rework, AFailedSwapTouchesNeitherTheInputNorAnOlderFile) {
  fake("ffmpeg", R"(head -c 20000 /dev/zero >"$out")");
  const fs::path inside = root.write("batch/held.mp4/content", "kept");  // no file can replace it
  const fs::path older = root.write("batch/held_old.mp4", "stale");
  const Reworked result = adapt_video_landscape(tools, own, inside.parent_path());
  EXPECT_FALSE(result.ok);
  EXPECT_THAT(result.note, StartsWith("文件替换失败: "));
  EXPECT_EQ(read_file(inside) + read_file(older), "keptstale");
  EXPECT_THAT(files(), ElementsAre("clip.mp4", "held.mp4", "held_old.mp4"));
}

}  // namespace
}  // namespace tesmar::fetch
