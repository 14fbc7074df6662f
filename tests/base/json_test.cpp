#include "base/json.h"

#include <bit>
#include <cmath>
#include <random>

#include "base/json_members.h"
#include "base/loose.h"
#include "base/number.h"
#include "base/text.h"
#include "support/basics.h"
#include "support/checkout.h"
#include "support/python.h"

namespace tesmar {
namespace {

using test::expect_as_python;

TEST(Json, ReadsAndWritesAsPythonDoes) {
  std::vector<std::string> documents{
      R"({"b": [1, 2.0, {}, [], null], "a": {"é": "😀\u007f\u0000\n\"\\/", "it's": true}, "b2": 1})",
      R"({"k": 1, "j": 2, "k": 3})", R"(["a'b\"c", "\u00a0\u2028\ufffd中"])",
      "[12345678901234567890123456789012, -9223372036854775809, 9223372036854775808, -0, -0.0]",
      "[1e16, 1e15, 123456789012345678.0, 0.0001, 0.00001, 5e-324, 1e-999, 1E2]"};
  for (const Json& line : test::outside_vectors("json_parsing.jsonl")) {
    if (line["name"].as_text().starts_with("y_")) {
      documents.push_back(test::from_base64(line["base64"].as_text()));
    }
  }
  const std::pair<const char*, JsonStyle> styles[] = {
      {"json.dumps(v, ensure_ascii=False)", {}},
      {"json.dumps(v, ensure_ascii=False, sort_keys=True)", {.sort_keys = true}},
      {"json.dumps(v, indent=2)", {.ascii = true, .indent = 2}},
      {"json.dumps(v, separators=(',', ':'))", {.ascii = true, .compact = true}}};
  for (const auto& entry : styles) {
    expect_as_python(entry.first, documents,
                     [&](const Json& v) { return dump_json(v, entry.second); });
  }
  expect_as_python("str(v)", {documents.begin(), documents.begin() + 5}, to_text);
}

TEST(Json, DoublesAreExactToTheLastPlace) {
  std::mt19937_64 random(7);
  std::vector<std::string> documents{"2.675", "0.125", "0.375", "-0.001", "1e300"};
  while (documents.size() < 6000) {
    const double any = std::bit_cast<double>(random());
    if (std::isfinite(any)) documents.push_back(fmt::format("{:.17e}", any));
    documents.push_back(fmt::format("{}.{:02}5", random() % 100000, random() % 100));
  }
  expect_as_python("repr([v, round(v, 2)])", documents, [](const Json& v) {
    return dump_json(JsonArray{v, round_to(v.as_double(), 2)});
  });
}

TEST(Json, AgreesWithTheOutsideParsingSuite) {
  const std::vector<Json> cases = test::outside_vectors("json_parsing.jsonl");
  if (cases.empty()) GTEST_SKIP() << "the outside test vectors json_parsing.jsonl are missing";
  for (const Json& line : cases) {
    const std::string& name = line["name"].as_text();
    const bool read = try_parse_json(test::from_base64(line["base64"].as_text())).has_value();
    EXPECT_TRUE(name.starts_with("i_") || read == name.starts_with("y_")) << name;
  }
}

TEST(Json, RefusesWhatIsNoStrictJson) {
  const auto nested = [](size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  EXPECT_TRUE(try_parse_json(nested(JSON_MAX_DEPTH)));
  for (const std::string& text : std::vector<std::string>{
           "", "NaN", "[Infinity]", "1e999", "\"\xff\"", "{} x", nested(JSON_MAX_DEPTH + 1)}) {
    EXPECT_THAT(test::failure_of([&] { parse_json(text); }), StartsWith("JSONDecodeError")) << text;
  }
}

TEST(Json, NonFiniteNumbersAreReadAndWrittenOnlyWhenAsked) {
  const auto again = [](std::string_view text) {
    return dump_json(parse_json(text, JsonNumbers::non_finite), {.non_finite = true});
  };
  EXPECT_EQ(again(R"([null, NaN, "NaN \" NaN", {"a": -Infinity}, null, 1e999, -1e999, Infinity])"),
            R"([null, NaN, "NaN \" NaN", {"a": -Infinity}, null, Infinity, -Infinity, Infinity])");
  for (const char* text : {"[-NaN]", "[+Infinity]", "[nan]", "[NaN1]", "{NaN: 1}", "[Infinit]"}) {
    EXPECT_FALSE(try_parse_json(text, JsonNumbers::non_finite)) << text;
  }
  EXPECT_EQ(dump_json(parse_json("[NaN]", JsonNumbers::non_finite)), "[null]");
}

TEST(Json, AnUnpairedSurrogateReadsAsTheReplacementCharacter) {
  EXPECT_EQ(parse_json(R"("a\ud83d \ude00\ud83d\ud83d\ude00\\ud83d")"), "a� ��😀\\ud83d");
}

TEST(Json, WritesValidJsonWhateverItIsGiven) {
  EXPECT_EQ(dump_json(JsonArray{NAN * 1.0, HUGE_VAL, "a\xff"}), "[null, null, \"a�\"]");
}

TEST(Json, ALargeObjectKeepsItsOrderThroughEdits) {
  JsonObject object;
  for (int i = 99; i >= 0; --i) object.set(std::to_string(i), i);
  object.set("99", "first");
  EXPECT_EQ(object.take("98"), 98);
  const JsonObject copy = object;
  EXPECT_EQ(copy["0"], 0);
  EXPECT_FALSE(copy.contains("98"));
  EXPECT_THAT(dump_json(copy), StartsWith(R"({"99": "first", "97": 97,)"));
}

TEST(Json, PickedMembersReadAsInTheWholeDocument) {
  const std::vector<std::string_view> keys{"a", "b"};
  for (const char* text :
       {R"({"a": 0.1, "x": 1, "b": "文", "a": 385.4200000000001})", R"({"a": -0, "b": -0.0})",
        R"({"a": null, "b": true})", R"({"\u0061": 1, "b": "\"\ud83d"})", R"({"a": 1e-999})",
        R"({"a": 18446744073709551615})", R"({"a": -9223372036854775809})", R"({"x": 1e999})",
        R"({"x": {"a": 1}})", R"({"a": [{"b": 2}]})", R"({"a": 1} x)", R"({"a": 1)", "5", ""}) {
    const std::optional<Json> whole = try_parse_json(text);
    std::vector<Json> picked(keys.size(), "stale");
    const JsonShape shape = read_json_members(text, keys, picked);
    ASSERT_EQ(shape == JsonShape::invalid, !whole) << text;
    if (!whole) continue;
    EXPECT_EQ(shape == JsonShape::object, whole->is_object()) << text;
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(dump_json(picked[i]), dump_json(whole->members()[keys[i]])) << text;
    }
  }
}

}  // namespace
}  // namespace tesmar
