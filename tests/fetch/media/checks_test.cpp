#include "base/number.h"
#include "base/text.h"
#include "fetch/disk.h"
#include "fetch/fail.h"
#include "fetch/media/mp4_index.h"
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
  EXPECT_EQ(verify_transcode(check_download(tools, video)),
            "转码△(无视频轨 0×0，疑似音频占位文件)");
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

// As an edge serves a part of a file when it says that the part is all; and as some servers and
// muxers leave a few bytes after the last box, which hold no media.
TEST_F(Media, AFileIsWholeWhenItHoldsWhatItsIndexLists) {
  const fs::path source = test::make_clip(
      root / "source.mp4", {.size = "720x1280",
                            .seconds = 1,
                            .options = "-c:v libx264 -preset ultrafast -movflags +faststart"});
  const std::string bytes = read_file(source);
  const std::string late = read_file(test::make_clip(root / "late.mp4"));
  const std::vector<size_t> ends = packet_ends(source);
  const size_t half = bytes.size() / 2;
  const size_t border =
      *std::ranges::max_element(ends, {}, [&](size_t end) { return end <= half ? end : 0; });
  const size_t media = bytes.find("mdat") - 4;
  const size_t late_index = late.find("moov") - 4;
  const std::string fragments = read_file(test::make_clip(
      root / "fragments.mp4",
      {.seconds = 1,
       .options = "-c:v libx264 -preset ultrafast -movflags frag_keyframe+empty_moov"}));
  const size_t first_fragment = fragments.find("moof") - 4;
  // A data box that claims to run to the end.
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
      {"one zero byte after", bytes + std::string(1, '\0'), true, true},
      {"four zero bytes after", bytes + std::string(4, '\0'), true, true},
      {"seven zero bytes after", bytes + std::string(7, '\0'), true, true},
      {"eight zero bytes after", bytes + std::string(8, '\0'), true, true},
      {"a line end after", bytes + "\r\n", true, true},
      {"16 bytes of 0xFF after", bytes + std::string(16, '\xff'), true, true},
      {"half", bytes.substr(0, half), false, false},
      {"on a packet's border", bytes.substr(0, border), false, false},
      {"less its last byte", bytes.substr(0, bytes.size() - 1), false, false},
      {"in its index", bytes.substr(0, media - 9), false, false},
      {"the index alone", bytes.substr(0, media), false, false},
      {"the index and part of a box's head", bytes.substr(0, media + 4), false, false},
      {"open-ended, cut in a packet", open_ended(half), false, false},
      {"open-ended, whole", open_ended(bytes.size()), true, true},
      {"index at the end", late, true, true},
      {"index at the end, four zero bytes after", late + std::string(4, '\0'), true, true},
      {"index at the end, cut in the media", late.substr(0, late_index / 2), false, false},
      {"index at the end, cut before it", late.substr(0, late_index), false, false},
      {"index at the end, cut in it", late.substr(0, late_index + 20), false, false},
      {"index at the end, less its last byte", late.substr(0, late.size() - 1), false, false},
      {"in fragments", fragments, true, true},
      {"in fragments, cut in one", fragments.substr(0, fragments.size() / 2), false, false},
      {"in fragments, the index alone", fragments.substr(0, first_fragment), false, false},
      {"in fragments, the index and part of a box's head", fragments.substr(0, first_fragment + 4),
       false, false},
      {"in fragments, 16 bytes of 0xFF after", fragments + std::string(16, '\xff'), true, true},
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

std::string numbers(int width, std::initializer_list<uint64_t> values) {
  std::string bytes;
  for (const uint64_t value : values) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
      bytes += static_cast<char>(value >> shift);
  }
  return bytes;
}
std::string box(std::string_view type, std::string_view body) {
  return numbers(4, {8 + body.size()}) + std::string(type) + std::string(body);
}
// A box with a version and flags.
std::string full_box(std::string_view type, std::string_view body) {
  return box(type, std::string(4, '\0') + std::string(body));
}
std::string index_of(std::string_view sizes, std::string_view runs, std::string_view chunks) {
  const std::string table =
      box("stbl", std::string(sizes) + std::string(runs) + std::string(chunks));
  return box("moov", box("trak", box("mdia", box("minf", table))));
}

// Forms of an index that ffmpeg writes only for files beyond 4 GiB, or never.
TEST_F(Media, AnIndexPlacesEachSampleInItsChunk) {
  // Two chunks, of two samples and then one; their sizes are 10, 20 and 30.
  const std::string sizes = full_box("stsz", numbers(4, {0, 3, 10, 20, 30}));
  const std::string runs = full_box("stsc", numbers(4, {2, 1, 2, 1, 2, 1, 1}));
  const std::string one_size = full_box("stsz", numbers(4, {7, 3}));
  const std::string one_chunk = full_box("stsc", numbers(4, {1, 1, 3, 1}));
  const std::string at_40 = full_box("stco", numbers(4, {1, 40}));
  const std::string head = box("ftyp", "isom");
  const std::string far_media =
      numbers(4, {1}) + "mdat" + numbers(8, {16 + 6000}) + std::string(6000, '\0');
  const struct {
    const char* name;
    std::string bytes;
    std::optional<uint64_t> end;
  } rows[] = {
      {"64-bit offsets",
       head + index_of(sizes, runs, full_box("co64", numbers(4, {2}) + numbers(8, {5000, 100}))),
       5030},
      {"one size for all", head + index_of(one_size, one_chunk, at_40), 61},
      {"after a 64-bit data box, and stray bytes",
       head + far_media + index_of(one_size, one_chunk, at_40) + "\xff\xff\xff", 61},
      {"a sample that no chunk holds",
       head + index_of(full_box("stsz", numbers(4, {7, 4})), one_chunk, at_40), std::nullopt},
      {"more offsets than its box holds",
       head + index_of(sizes, runs, full_box("stco", numbers(4, {3, 1, 2}))), std::nullopt},
      {"no index", head + box("mdat", "media"), std::nullopt},
      {"an index that lists nothing", head + box("moov", "") + box("mdat", "media"), 0}};
  for (const auto& row : rows) {
    write_atomically(video, row.bytes);
    EXPECT_EQ(listed_media_end(video), row.end) << row.name;
  }

  // No one reads an index of hundreds of MiB into memory; the file need not hold it for that.
  write_atomically(video, head + numbers(4, {300 << 20}) + "moov");
  fs::resize_file(video, head.size() + (300 << 20));
  EXPECT_EQ(listed_media_end(video), std::nullopt);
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
  const std::vector<std::pair<Finding, const char*>> rows{
      {Unprobed::no_ffprobe, "原画✗(本机无 ffprobe，未对账)"},
      {Unprobed::unreadable, "原画✗(文件无法读取)"},
      {Unprobed::not_whole, "原画✗(文件不完整)"},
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

TEST_F(Media, ADownloadWithoutARecordSaysWhy) {
  test::make_clip(video);
  const auto found = [&] { return verify_transcode(check_download(tools, video)); };
  EXPECT_EQ(found(), "转码✓(对账 90×160 0.4s)");
  fake("ffprobe", "exit 1");
  EXPECT_EQ(found(), "转码△(文件无法读取)");
  const test::ScopedVariable no_tools("PATH", "/nowhere");
  remove_file(root / "tools/ffprobe");
  EXPECT_EQ(found(), "转码△(本机无 ffprobe 未对账)");
  write_atomically(video, read_file(video).substr(0, 2000));
  EXPECT_THROW(found(), Fail);
}

}  // namespace
}  // namespace tesmar::fetch
