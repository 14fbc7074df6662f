#include <cmath>

#include "base/digest.h"
#include "base/gzip.h"
#include "base/loose.h"
#include "base/number.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"
#include "support/basics.h"
#include "support/python.h"

namespace tesmar {
namespace {

TEST(Loose, ANumberIsAWholeText) {
  const std::tuple<Json, std::optional<int64_t>, std::optional<double>> cases[] = {
      {" +12\u3000", 12, 12.0},
      {"１２", 12, 12.0},
      {"1_000", 1000, 1000.0},
      {"1e3", {}, 1000.0},
      {".5", {}, 0.5},
      {"-1e999", {}, -HUGE_VAL},
      {-3.9, -3, -3.9},
      {true, 1, 1.0},
      {"99999999999999999999", {}, 1e20},
      {1e30, {}, 1e30},
      {"12万", {}, {}},
      {"0x10", {}, {}},
      {"1__0", {}, {}},
      {"1,8", {}, {}},
      {"+-1", {}, {}},
      {"", {}, {}},
      {nullptr, {}, {}},
      {"[1]"_json, {}, {}}};
  for (const auto& [value, whole, real] : cases) {
    EXPECT_EQ(to_int(value), whole) << value;
    EXPECT_EQ(to_double(value), real) << value;
  }
}

TEST(Number, ATooLargeWholeNumberSaturatesOnlyWhenAsked) {
  const std::tuple<std::string, std::optional<int64_t>, std::optional<int64_t>> cases[] = {
      {"9223372036854775807", INT64_MAX, INT64_MAX},
      {"99999999999999999999", {}, INT64_MAX},
      {"-99999999999999999999", {}, INT64_MIN},
      {" +1_0 ", 10, 10},
      {"1e30", {}, {}},
      {"", {}, {}}};
  for (const auto& [text, whole, saturated] : cases) {
    EXPECT_EQ(parse_int(text), whole) << text;
    EXPECT_EQ(parse_int_saturated(text), saturated) << text;
  }
}

TEST(Loose, OnlyEmptyValuesAreFalse) {
  const Json empty = R"([null, false, 0, 0.0, "", [], {}])"_json;
  const Json filled =
      R"([true, -1, 0.1, "0", "false", [0], {"a": null}, 100000000000000000000])"_json;
  for (const Json& value : empty.items()) EXPECT_FALSE(truthy(value)) << value;
  for (const Json& value : filled.items()) EXPECT_TRUE(truthy(value)) << value;
  EXPECT_TRUE(checked_object(empty.items()[2]).empty());
  EXPECT_THAT(test::failure_of([&] { checked_object(filled); }), StartsWith("TypeError"));
}

TEST(Text, CountsCodePointsAndKnowsUnicodeSpace) {
  EXPECT_EQ(first_chars("a中😀b", 3), "a中😀");
  EXPECT_EQ(last_chars("a中😀b", 2), "😀b");
  EXPECT_EQ(last_chars("ab", 6), "ab");
  EXPECT_EQ(trim("\u3000\u00a0 中 文\n"), "中 文");
  EXPECT_EQ(trim(" \t"), "");
  EXPECT_THAT(split_words(" a\u3000b\n\nc"), ElementsAre("a", "b", "c"));
  EXPECT_THAT(split("a,,b", ","), ElementsAre("a", "", "b"));
  EXPECT_THAT(split("ab", ""), ElementsAre("ab"));  // an empty separator never matches
  EXPECT_EQ(replace_all("a中a", "a", "bb"), "bb中bb");
  EXPECT_EQ(replace_all("ab", "", "x"), "ab");
  EXPECT_EQ(valid_utf8("a\xe4\xb8"), "a�");
}

TEST(Text, ATextOfBlanksControlsAndZeroWidthCharactersShowsNothing) {
  using namespace std::literals;
  for (std::string_view text :
       {""sv, "\t\n\r"sv, "\u0000\u0085"sv, "\u200b\u200c\u200d\u2060\ufeff"sv, "\u00ad"sv,
        "\u3000\u00a0\u2007\u202f\u205f"sv, "\u2028\u2029"sv, "\u200e\u202e"sv,
        "\u3164\u115f\uffa0"sv, "\u2800"sv, "\ufe0f\U000e0020"sv, "\u034f"sv}) {
    EXPECT_TRUE(is_invisible(text)) << one_line(text);
  }
  for (std::string_view text : {"a"sv, "\u200b."sv, "\u3000中"sv, "\u00a0\ufffd"sv, "\ue000"sv,
                                "\U0001faea"sv, "\u0301"sv, "\u0600"sv, "\u0000_"sv}) {
    EXPECT_FALSE(is_invisible(text)) << one_line(text);
  }
  EXPECT_EQ(without_controls("\u0000a\u0007\tb\r\nc\u007f\u0085\u009f\u200bd"sv), "a\tb\nc\u200bd");
}

TEST(Time, RefusesDaysAndYearsThatDoNotExist) {
  EXPECT_EQ(format_time(*parse_time("2024-02-29 23:59:59")), "2024-02-29 23:59:59");
  EXPECT_FALSE(parse_time("2023-02-29 00:00:00"));
  EXPECT_FALSE(day_number("2024-03-01 x"));
  EXPECT_EQ(date_of_day(*day_number("2024-03-01") - 1), "2024-02-29");
  for (const double moment : {1.7e12, 1e300, std::nan("")}) EXPECT_FALSE(try_format_time(moment));
}

TEST(Time, ReadsATextAsPythonsStrptimeDoes) {
  const std::vector<std::string> texts = split(
      "20261101|209911|2099131|209913|2099111|209901 5|20991 11|00001101|"
      "00010101|99991231|20260229|20240229|20261101 | 20261101|2026-11-01|"
      "２０２６1101|2026١101|+2026111|20261232|2026-01-01 00:00:00|"
      "2026-1-1  1:2:3|2026-01-01\u30001:02:03|2026-01-01 00:00:61|"
      "2026-01-01 24:00:00|26-01-01 00:00:00|2026-01-01 2\u0663:00:00|"
      "2026-01-01T00:00:00|2026-02-30 00:00:00|2026-01-01 00:00|2026-01-01",
      "|");
  std::vector<std::string> documents;
  for (const std::string& text : texts) documents.push_back(dump_json(text));
  const std::string prelude =
      "import time\n"
      "def read(v, f):\n"
      "  try: return time.strftime('%Y-%m-%d %H:%M:%S', time.localtime(time.mktime("
      "time.strptime(v, f))))\n"
      "  except ValueError: return 'bad'\n";
  for (const char* format : {"%Y%m%d", TIME_FORMAT, DATE_FORMAT}) {
    test::expect_as_python(
        fmt::format("read(v, '{}')", format), documents,
        [&](const Json& v) {
          const std::optional<double> moment = parse_time(v.as_text(), format);
          return moment ? format_time(*moment) : "bad";
        },
        prelude);
  }
}

TEST(Digest, MatchesThePublishedVectors) {
  EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hmac_sha256_hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Gzip, MembersJoinAndACutOneIsAnError) {
  const std::string large(200'000, 'x');
  const std::string file = gzip("one") + gzip("") + gzip(large);
  EXPECT_EQ(gunzip(file), "one" + large);
  EXPECT_THAT(test::failure_of([&] { gunzip(file.substr(0, file.size() - 3)); }),
              StartsWith("GzipError"));
}

TEST(Regex, WorksOnCodePoints) {
  const Regex number(R"((\d+)(.)?)");
  EXPECT_THAT(number.search("约１2万元")->groups, ElementsAre("１2万", "１2", "万"));
  EXPECT_THAT(number.match_whole("7")->groups, ElementsAre("7", "7", ""));
  EXPECT_FALSE(number.match_start("x7"));
  EXPECT_FALSE(number.match_whole("7\xff/.."));
  EXPECT_EQ(Regex("x*").replace_all("中x文", "-"), "-中--文-");
  EXPECT_THAT(test::failure_of([] { Regex("("); }), StartsWith("RegexError"));
}

TEST(Url, SplitsLenientlyAndDecodesForms) {
  const UrlParts parts = split_url("HTTPS://host:1/a b?q=&q=%E4%B8%AD+x&q=2&bad=%zz%ff%#top?");
  EXPECT_EQ(parts.scheme + " " + parts.authority + " " + parts.path, "https host:1 /a b");
  const Query query(parts.query);
  EXPECT_EQ(query["q"], "中 x");
  EXPECT_EQ(query["bad"], "%zz�%");
  EXPECT_EQ(form_pairs("a%5Fb=&flag&=1&x=%E4%B8%AD+1&"),
            (std::vector<Query::Pair>{{"a_b", ""}, {"", "1"}, {"x", "中 1"}}));
  EXPECT_EQ(percent_encode("中 a/~"), "%E4%B8%AD%20a%2F~");
}

}  // namespace
}  // namespace tesmar
