#include "base/number.h"
#include "base/text.h"
#include "fetch/disk.h"
#include "fetch/media/verdict.h"
#include "fetch/media/whole.h"
#include "fixture.h"
#include "platform/system.h"

namespace tesmar::fetch {
namespace {

TEST_F(Media, ProbesRealFiles) {
  test::make_clip(video, {.seconds = 1, .sound = false});
  const VideoInfo info = ffprobe_video(tools, video).value();
  EXPECT_EQ(verify_transcode(info), "转码✓(对账 90×160 1.0s)");
  EXPECT_FALSE(is_10bit(info));
  EXPECT_FALSE(ffprobe_has_audio(tools, video));

  test::make_clip(video, {.size = ""});
  EXPECT_EQ(verify_transcode(ffprobe_video(tools, video)), "转码△(无视频轨 0×0，疑似音频占位文件)");
  EXPECT_TRUE(ffprobe_has_audio(tools, video));
}

TEST_F(Media, ReadsTheRotationFromTheTagElseFromTheSideData) {
  const std::vector<std::pair<const char*, const char*>> rows{
      {R"("tags": {"rotate": "90"})", "20×10"},
      {R"("tags": {"rotate": "-90"}, "side_data_list": [{"rotation": 90}])", "10×20"},
      {R"("tags": {"rotate": "x"}, "side_data_list": [{}, {"rotation": -90}])", "20×10"},
      {R"("side_data_list": [{"rotation": 180}])", "10×20"}};
  for (const auto& [members, shown] : rows) {
    fake("ffprobe",
         fmt::format(R"(echo '{{"streams": [{{"width": 10, "height": 20, {}}}]}}'; exit 1)",
                     members));
    EXPECT_EQ(display_dims(ffprobe_video(tools, video).value()).text(), shown) << members;
  }
}

TEST_F(Media, WithoutAnAnswerThereIsNoRecordAndTheAudioCheckPasses) {
  const auto unknown = [&] {
    return !ffprobe_video(tools, video) && ffprobe_has_audio(tools, video);
  };
  const test::ScopedVariable no_tools("PATH", "/nowhere");
  EXPECT_TRUE(unknown());
  root.write("tools/ffprobe", "not a program");
  EXPECT_TRUE(unknown());
  for (const char* answer : {"[]", "{", R"({"streams": [{"width": "N/A"}]})"}) {
    fake("ffprobe", fmt::format("echo '{}'", answer));
    EXPECT_TRUE(unknown()) << answer;
  }
}

// Where each packet of a file ends, in the file.
std::vector<size_t> packet_ends(const fs::path& file) {
  const Outcome run =
      run_process({find_program("ffprobe").value(),
                   {"-v", "error", "-show_entries", "packet=pos,size", "-of", "csv=p=0", file}},
                  Seconds(30));
  std::vector<size_t> ends;
  for (const std::string& line : split_words(run.output)) {
    const std::vector<std::string> numbers = split(line, ",");
    ends.push_back(parse_int(numbers.at(0)).value() + parse_int(numbers.at(1)).value());
  }
  return ends;
}

// As an edge serves a part of a file when it says that the part is all.
TEST_F(Media, AFileCutShortIsNotWholeWhereverTheCutFalls) {
  const fs::path source = test::make_clip(
      root / "source.mp4", {.size = "720x1280",
                            .seconds = 1,
                            .options = "-c:v libx264 -preset ultrafast -movflags +faststart"});
  const std::string bytes = read_file(source);
  const std::vector<size_t> ends = packet_ends(source);
  const size_t half = bytes.size() / 2;
  const size_t border =
      *std::ranges::max_element(ends, {}, [&](size_t end) { return end <= half ? end : 0; });
  const size_t media = bytes.find("mdat") - 4;
  // A data box that claims to run to the end leaves only the demuxer to see the cut.
  const auto open_ended = [&](size_t size) {
    std::string cut = bytes.substr(0, size);
    return cut.replace(cut.find("mdat") - 4, 4, std::string(4, '\0'));
  };
  struct Row {
    std::string name;
    std::string bytes;
    bool whole;
    bool whole_without_ffmpeg;
  };
  const std::vector<Row> rows{
      {"whole", bytes, true, true},
      {"half", bytes.substr(0, half), false, false},
      {"on a packet's border", bytes.substr(0, border), false, false},
      {"less its last byte", bytes.substr(0, bytes.size() - 1), false, false},
      {"the index alone", bytes.substr(0, media), false, false},
      {"the index and part of a box's head", bytes.substr(0, media + 4), false, false},
      {"open-ended, cut in a packet", open_ended(half), false, true},
      {"open-ended, whole", open_ended(bytes.size()), true, true},
      {"index at the end", read_file(test::make_clip(root / "late.mp4")), true, true},
      {"sound alone", read_file(test::make_clip(root / "sound.mp4", {.size = ""})), true, true}};
  for (const Row& row : rows) {
    write_atomically(video, row.bytes);
    EXPECT_EQ(reads_whole(tools, video), row.whole) << row.name;
  }
  const test::ScopedVariable no_tools("PATH", "/nowhere");
  for (const Row& row : rows) {
    write_atomically(video, row.bytes);
    EXPECT_EQ(reads_whole(tools, video), row.whole_without_ffmpeg) << row.name;
  }
}

TEST(Geometry, TheBoundsThemselvesPass) {
  const Settings settings;
  for (const int64_t height : {1887, 1954}) EXPECT_TRUE(ratio_compliant(settings, {1080, height}));
  for (const int64_t height : {1886, 1955, 0}) {
    EXPECT_FALSE(ratio_compliant(settings, {1080, height}));
  }
  EXPECT_FALSE(below_qc_floor(settings, {720, 1280}) || below_qc_floor(settings, {0, 0}));
  EXPECT_TRUE(below_qc_floor(settings, {719, 1280}) && below_qc_floor(settings, {720, 1279}));
  EXPECT_FALSE(below_qc_landscape(settings, {1280, 720}));
  EXPECT_TRUE(below_qc_landscape(settings, {1920, 700}));

  const std::vector<std::pair<VideoInfo, bool>> depths{
      {{.pix_fmt = "yuv420p10le"}, true},
      {{.profile = "MAIN 10"}, true},
      {{.pix_fmt = "yuv420p10be", .profile = "High"}, false},
      {{}, false}};
  for (const auto& [info, deep] : depths) {
    EXPECT_EQ(is_10bit(info), deep) << info.pix_fmt << info.profile;
  }
}

TEST(DiskFloor, IsThatOfTheNearestFolderThatExists) {
  const test::TempDir root;
  const double free_gib = static_cast<double>(free_disk_bytes(root.path()).value()) / (1 << 30);
  Settings settings;
  settings.disk_floor_gb = static_cast<int64_t>(free_gib) + 2;
  const std::optional<std::string> low = disk_low(root / "not/made/yet", settings);
  ASSERT_TRUE(low);
  EXPECT_THAT(*low,
              StartsWith(fmt::format("磁盘空间不足：{} 剩余 ", resolved(root.path()).native())));
  EXPECT_THAT(*low, testing::EndsWith(fmt::format("GB（水位 {}GB）", settings.disk_floor_gb)));
  EXPECT_FALSE(is_folder(root / "not"));

  settings.disk_floor_gb = static_cast<int64_t>(free_gib);
  EXPECT_EQ(disk_low(root / "not/made/yet", settings), std::nullopt);
}

TEST(Verdict, OfAnOriginal) {
  const Json detail = R"({"video": {"duration": 15000, "bit_rate": [
      {"gear_name": "normal_720_0"}, null, {"gear_name": "adapt_1080_1"}, {"gear_name": "x_12345_"}]}})"_json;
  const auto file = [](int64_t width, int64_t height, double seconds, const char* codec = "h264") {
    return VideoInfo{.width = width, .height = height, .codec = codec, .duration = seconds};
  };
  const std::vector<std::pair<std::optional<VideoInfo>, const char*>> rows{
      {std::nullopt, "原画✗(本机无 ffprobe，未对账)"},
      {file(0, 0, 15, "hevc"), "原画✗(无视频轨 0×0，疑似音频占位文件)"},
      {file(1080, 1920, 16.5), "原画✓(对账 1080×1920 16.5s)"},
      {file(1080, 1920, 13.4, "hevc"), "原画△(桶通过但对账异常) HEVC"},
      {file(1440, 2560, 99), "原画✓(越级 1440×2560 > 转码最高 1080p)"}};
  for (const auto& [info, verdict] : rows) {
    EXPECT_EQ(verify_original(Settings(), detail, info), verdict);
  }
  EXPECT_EQ(verify_original(Settings(), JsonObject(), file(1440, 2560, 99)),
            "原画✓(对账 1440×2560 99.0s)");
}

}  // namespace
}  // namespace tesmar::fetch
