#include "store/capture/values.h"

#include "store/capture/video_record.h"
#include "support/basics.h"

namespace tesmar::store {
namespace {

TEST(CapturedValues, AnIdIsSixToThirtyTwoDigits) {
  const Json kept =
      R"([["000123", "000123"], ["\u3000123456 ", "123456"], ["１２３４５６", "１２３４５６"],
      ["12345²", "12345²"], [12345678901234567890123456789012, "12345678901234567890123456789012"]
      ])"_json;
  for (const Json& pair : kept.items()) EXPECT_EQ(clean_id(pair.items()[0]), pair.items()[1]);
  const Json refused =
      R"(["12345", "１２３", 123456789012345678901234567890123, "123 456", "12345a",
                           "12345万", 123456.0, -123456, true, null, [123456]])"_json;
  for (const Json& value : refused.items()) EXPECT_EQ(clean_id(value), "") << value;
}

TEST(CapturedValues, OnlyANumberThatIsAMomentBecomesATime) {
  const double moment = *parse_time("2024-01-02 03:04:05");
  EXPECT_EQ(publish_time_text(moment + 0.9), "2024-01-02 03:04:05");
  const std::string seconds = format_time(1700000000);
  const std::pair<Json, std::string> cases[] = {{1000000001, format_time(1000000001)},
                                                {" 1700000000", seconds},
                                                {1700000000000, seconds},
                                                {"1700000000999", seconds},
                                                {" 昨天\u200b ", "昨天\u200b"},
                                                {1000000000, ""},
                                                {"999999999999", ""},  // past the year 9999
                                                {10000000000000, ""},
                                                {"17000000000000000000000"_json, ""},
                                                {-1700000000, ""},
                                                {"1700000000.5", "1700000000.5"},
                                                {"\u200b", ""},
                                                {R"({"ts": 1700000000})"_json, ""},
                                                {0, ""}};
  for (const auto& [value, text] : cases) EXPECT_EQ(publish_time_text(value), text) << value;
}

TEST(CapturedValues, ATextIsWhatThePageShows) {
  using namespace std::literals;
  const std::pair<Json, std::string> cases[] = {
      {" 杯\u3000", "杯"},  {"a\u0000b\r\n\tc"sv, "ab\n\tc"},
      {59.0, "59.0"},       {12, "12"},
      {"\u200b\u00a0", ""}, {true, ""},
      {"[\"a\"]"_json, ""}, {R"({"url": "u"})"_json, ""},
      {nullptr, ""}};
  for (const auto& [value, text] : cases) EXPECT_EQ(captured_text(value), text) << value;
}

TEST(CapturedValues, TheWindowNeedsAllThreeParts) {
  EXPECT_EQ(capture_window("https://h/p?date_type=1&begin_date=2025-11-01+00%3A00%3A00"
                           "&end_date=&end_date=2025-11-07%2000:00#x"),
            "1|2025-11-01|2025-11-07");
  EXPECT_EQ(capture_window("https://h/p?date_type=&begin_date=a&end_date=b"), "");
}

TEST(CapturedValues, AFingerprintIgnoresWhereTheCoverIsServedFrom) {
  for (const char* cover : {"https://a/img/x.jpeg?s=1", "//b/img/x.jpeg", " c/img/x.jpeg"}) {
    EXPECT_EQ(video_fp(" abc", "def ", "2024-01-02 03:04:05", cover),
              "75b23292faacc4f877695a539f544d28e07b7da2");
  }
  EXPECT_EQ(video_fp("abc", " ", "t", "x.jpeg"), "");
  EXPECT_EQ(video_fp("abc", "def", "t", "https://host/"), "");
  EXPECT_EQ(cover_token("https://host"), "host");
}

TEST(CapturedValues, VideosAreReadFromAllListsAndBothLevels) {
  const Json row = R"({
      "relation_videos": [{"item_id": 333333, "video_image": "c", "video_url": "u"}],
      "videos": {"video_id": 999999},
      "video_list": [7, {"item_id": 111111, "video_url": "no", "author_name": "outer",
                         "video_base_info": {"video_name": " ", "title": "hidden"}},
                     {"video_base_info": "x", "aweme_id": "222222", "video_ref": "r",
                      "video_title": "t", "author_info": {"nickname": "n"}, "author_name": "no",
                      "publish_ts": "昨天"}]})"_json;
  JsonArray read;
  for (const VideoRecord& v : extract_videos(row.members())) {
    read.emplace_back(
        JsonArray{v.video_id, v.video_ref, v.title, v.cover, v.author, v.published_at, v.play_url});
  }
  EXPECT_EQ(Json(read), R"([["", "", "", "", "outer", "", ""],
                            ["222222", "r", "t", "", "n", "昨天", ""],
                            ["333333", "", "", "c", "", "", "u"]])"_json);
}

TEST(VideoRowSample, IsWrittenOnceAndRetriedAfterAFailure) {
  const test::TempDir root;
  VideoRowSample sample(root / "logs");
  const fs::path obstacle = root.write("logs", "");
  sample.dump_video_row_sample(R"({"videos": [0]})"_json.members());
  fs::remove(obstacle);
  for (const char* row :
       {"{}", R"({"video_list": [], "videos": ["一", 2, 3]})", R"({"videos": [4]})"}) {
    sample.dump_video_row_sample(parse_json(row).members());
  }
  EXPECT_EQ(read_file(root / "logs/sample-video-row.json"), "[\n \"一\",\n 2\n]");
}

}  // namespace
}  // namespace tesmar::store
