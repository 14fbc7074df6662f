#include "fetch/pipeline/finish.h"

#include "fixture.h"

namespace tesmar::fetch {
namespace {

TEST_F(Pipeline, ConvertsTheCodecAndThenTheGeometry) {
  app.state.set_adapt_enabled(true);
  desk.apply_script(R"({"specs": {"targetW": 360, "targetH": 640}})"_json);
  test::make_clip(server.file("square"), {.size = "240x240", .options = test::HEVC_10BIT});
  test::make_clip(server.file("wide"), {.size = "160x90"});
  test::make_clip(server.file("small"));
  offer(1, {.transcode = "square"});
  offer(2, {.transcode = "wide"});
  offer(3, {.transcode = "small"});

  EXPECT_EQ(run(3)["stats"]["adapted"], 4);
  EXPECT_THAT(
      column("verdict"),
      ElementsAre("转码✓(对账 240×240 0.4s) HEVC 已转H264 已适配9:16(裁剪 240×240→360×640 h264)",
                  "转码✓(对账 160×90 0.4s) 已放大横版160×90→1280×720",
                  "转码✓(对账 90×160 0.4s) 已放大90×160→1080×1920"));
  EXPECT_EQ(times_logged("📐 "), 4U);
  EXPECT_EQ(test::names_in(folder).size(), 3U);
}

TEST_F(Pipeline, AWorkThatNeedsNoConversionOrCannotHaveOneIsStillDone) {
  app.state.set_adapt_enabled(true);
  fake_tool("ffmpeg", "printf '{no}' >&2; exit 1");
  offer(1, {});
  struct Row {
    Dimensions size;
    const char* codec;
    const char* verdict;
    const char* line;
  };
  for (const Row& row : std::vector<Row>{
           {{720, 1280}, "h264", "0.0s)", "比例合规 720×1280，保持原样"},
           {{1280, 720}, "hevc", " ⚠HEVC(转码未执行,千川可能拒)", "横版达标 1280×720，保持原样"},
           {{960, 540}, "h264", " ⚠横版低清(960×540,放大未执行)", "横版 960×540 低于下限且"},
           {{900, 900}, "h264", " 适配未执行(ffmpeg 裁剪失败: {no})", "适配未执行("},
           {{540, 960}, "h264", " ⚠千川拒(540×960 低于720×1280,放大未执行)", "540×960 低于千川"}}) {
    fake_clip(row.size.width, row.size.height, row.codec);
    EXPECT_EQ(run(1)["stats"]["adapted"], 0);
    EXPECT_THAT(column("status"), ElementsAre("完成"));
    EXPECT_THAT(column("verdict").at(0).as_text(), testing::EndsWith(row.verdict));
    EXPECT_THAT(desk.log(), HasSubstr(id(1) + " " + row.line));
  }
}

TEST(TimingLine, ShowsASpeedOnlyForADownloadLongEnoughToHaveOne) {
  Downloaded work{"7",          "/pool/a.mp4", "原画✓",    true,      3 << 19,
                  Seconds(1.2), Seconds(3),    Seconds(2), 25'000'000};
  EXPECT_EQ(timing_line(work, Seconds(9.7)),
            "✔ 7 原画 1.50MB -> a.mp4 原画✓ [解析1s 选档3s 下载2s@100.0Mbps 适配10s]");
  work.dl_s = Seconds(0.5);
  EXPECT_THAT(timing_line(work, Seconds(0)), HasSubstr(" 下载0s 适配0s]"));
}

}  // namespace
}  // namespace tesmar::fetch
