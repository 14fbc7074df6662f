/*
 * Loads signed script documents and checks which values come out and what the report says about
 * them. A document has to parse, carry its members and pass the signature check before its expiry
 * is looked at; a failure on this way gives the factory values as a whole. Once it is accepted,
 * each field is judged by the kind that the schema names, and a bad one falls back alone. The last
 * tests take the kinds and the download by themselves.
 */
#include "scripts/loader.h"

#include "base/text.h"
#include "scripts/factory.h"
#include "support/basics.h"
#include "support/script_signer.h"
#include "support/web.h"

namespace tesmar::scripts {
namespace {

struct Loader : testing::Test {
  // The default time is one second before November 2026 begins. The key is read anew at each call,
  // so a test can change it in between.
  Script load_text(std::string_view text, std::string_view now = "2026-10-31 23:59:59") {
    return load_or_factory(SCHEMA, folder.write("script.json", text), key, parse_time(now).value());
  }
  // The signer fills in what a test leaves out: a document with nothing but a policy is accepted.
  std::string signed_text(const Json& document) { return dump_json(signer.sign(document)); }

  test::TempDir folder;
  test::ScriptSigner signer;
  // Has to be declared after the signer, because members are initialised in that order.
  std::string key = signer.pubkey_hex();
};

TEST_F(Loader, ABadDocumentFallsBackWhole) {
  const std::string good = signed_text(R"({"policy": {"tcStreakWarn": 7}})"_json);
  // The reasons also fix the order of the checks: an expiry of "x" is not noticed while the
  // signature is wrong. Blanks in a signature may stand between pairs of digits but not inside
  // one, and only ASCII blanks count. Turning 7 into 7.0 or adding a member breaks the signature,
  // since both change the signed text. Of the signed dates, 20270230 is no day of the calendar and
  // 20261031 has already begun.
  const std::pair<std::string, const char*> cases[] = {
      {"", "bad_json:JSONDecodeError"},
      {"\xEF\xBB\xBF" + good, "bad_json:JSONDecodeError"},
      {"[]", "not_object"},
      {R"({"version": 3})", "missing_version"},
      {R"({"version": "1"})", "missing_expires_at"},
      {R"({"version": "1", "expires_at": "x", "sig": ""})", "missing_sig"},
      {R"({"version": "1", "expires_at": "x", "sig": "a bc d"})", "bad_signature_format"},
      {R"({"version": "1", "expires_at": "x", "sig": "AB cd"})", "bad_signature"},
      {R"({"version": "1", "expires_at": "x", "sig": "\tab\ncd\r\f\u000b "})", "bad_signature"},
      {R"({"version": "1", "expires_at": "x", "sig": "ab\u3000cd"})", "bad_signature_format"},
      {R"({"version": "1", "expires_at": "x", "sig": "ab\u00a0cd"})", "bad_signature_format"},
      {replace_all(good, ": 7}", ": 7.0}"), "bad_signature"},
      {R"({"note": 1, )" + good.substr(1), "bad_signature"},
      {signed_text(R"({"expires_at": "2026-11-01"})"_json), "bad_expires_format"},
      {signed_text(R"({"expires_at": "20270230"})"_json), "bad_expires_format"},
      {signed_text(R"({"expires_at": "00001101"})"_json), "bad_expires_format"},
      {signed_text(R"({"expires_at": "20991 11"})"_json), "bad_expires_format"},
      {signed_text(R"({"expires_at": "20261031"})"_json), "expired"},
      {signed_text(R"({"policy": {"tcStreakWarn": 7}, "ua": [1]})"_json), "loader_exception"},
  };
  for (const auto& [text, reason] : cases) {
    const Script script = load_text(text);
    EXPECT_EQ(script.report.json(), LoadReport{.reason = reason}.json()) << text;
    // Even a document that is signed and readable leaves no value behind once it is refused.
    EXPECT_EQ(script.values, FACTORY);
  }
  EXPECT_EQ(load(SCHEMA, folder / "none.json", key, 0).report.reason, "no_script_file");
  // A folder stands for a file that is there but cannot be read.
  EXPECT_EQ(load(SCHEMA, folder.path(), key, 0).report.reason, "bad_json:OSError");

  EXPECT_TRUE(load_text(good).report.accepted());
  // Month and day may lack their leading zero: 2099131 can only be 31 January, as there is no
  // month 13. Full-width digits count as digits.
  for (const char* day : {"2099131", "209911", "２０９９1101"}) {
    EXPECT_TRUE(load_text(signed_text(JsonObject{{"expires_at", day}})).report.accepted()) << day;
  }
  key = "";
  EXPECT_EQ(load_text(good).report.reason, "bad_signature");
}

TEST_F(Loader, TheSignatureCoversTheCanonicalFormUntilTheExpiryDayBegins) {
  // The signed text has its members sorted, one blank after each comma and colon, no sig and no
  // escapes. Numbers are written anew, so 1e2 becomes 100.0, 0.00001 becomes 1e-05 and 0.020
  // becomes 0.02, while the long integer keeps every digit.
  const std::string signature = signer.signature_hex(
      R"({"expires_at": "20261101", "specs": {"ratioTolerance": 0.02}, "version": "秋", )"
      R"("x": [100.0, 1e-05, 123456789012345678901234567890]})");
  const std::string text = R"({"x":[1e2,0.00001,123456789012345678901234567890], "sig":")" +
                           signature + R"(", "version":"\u79cb",
                           "specs":{"ratioTolerance":0.020}, "expires_at":"20261101"})";
  // The script still holds at the very start of its expiry day and is over one second later.
  EXPECT_EQ(load_text(text, "2026-11-01 00:00:00").report.version, "秋");
  EXPECT_EQ(load_text(text, "2026-11-01 00:00:01").report.reason, "expired");
}

TEST_F(Loader, ANonFiniteNumberIsSignedAsWrittenAndRefusedAsAValue) {
  const std::string signature = signer.signature_hex(
      R"({"expires_at": "20261101", "specs": {"ratioTolerance": Infinity, "targetW": 5}, )"
      R"("version": "1", "x": [NaN, -Infinity, Infinity, null]})");
  // 1e400 is too large for a double and becomes Infinity, which is how it stands in the signed
  // text.
  const std::string text = R"({"x": [NaN, -Infinity, 1e400, null], "sig": ")" + signature +
                           R"(", "version": "1", "expires_at": "20261101",
                           "specs": {"targetW": 5, "ratioTolerance": Infinity}})";
  const Script script = load_text(text);
  EXPECT_EQ(script.report.reason, "");
  // The infinite tolerance gives way to the factory's 0.01, while its neighbour targetW is taken
  // from the script.
  EXPECT_THAT(script.report.rejected, ElementsAre("specs.ratioTolerance"));
  EXPECT_EQ(script.values["specs"]["targetW"], 5);
  EXPECT_EQ(script.values["specs"]["ratioTolerance"], 0.01);
}

TEST_F(Loader, ABadFieldFallsBackAlone) {
  // Unknown names and null are passed over without being called rejected, and an empty list in
  // place of a group counts as nothing given. Only the breaker of 0 is a real value that its kind
  // refuses.
  const Script script = load_text(signed_text(R"({"ua": [], "other": {"a": 1},
      "policy": {"playFailBreaker": 0, "tcStreakWarn": 7, "cookieCacheSec": null, "b": 1}})"_json));
  EXPECT_EQ(script.values["policy"],
            R"({"playFailBreaker": 3, "tcStreakWarn": 7, "cookieCacheSec": 600})"_json);
  EXPECT_EQ(script.values.size(), FACTORY.size());
  EXPECT_THAT(script.report.rejected, ElementsAre("policy.playFailBreaker"));
  // The report names the source of each field in the schema, whether the script mentions it or
  // not.
  EXPECT_EQ(script.report.fields.size(), SCHEMA.size());
  EXPECT_EQ(script.report.fields["policy.playFailBreaker"], "factory");
  EXPECT_EQ(script.report.fields["policy.tcStreakWarn"], "script");
  EXPECT_EQ(script.report.reason, "");
}

TEST(Schema, EachKindTakesOnlyWhatIsFit) {
  // Each é takes two bytes in UTF-8, so the limits below hold only if characters are counted: 599
  // letters are 1198 bytes.
  const auto letters = [](size_t count) { return replace_all(std::string(count, 'x'), "x", "é"); };
  // A bare true is no integer, but inside a pair or a map it counts as 1, and false fails as 0
  // would. The number with 400 zeros is refused because a double cannot hold it.
  const struct {
    Kind kind;
    Json fit;
    Json unfit;
  } cases[] = {
      {kind::integer, "[1]"_json, R"([0, -1, true, 2.0, "2"])"_json},
      {kind::number, "[1, 0.5]"_json,
       parse_json(R"([0.0, -0.5, true, "1", 1)" + std::string(400, '0') + "]")},
      {kind::wh, "[[true, 5]]"_json, "[[1], [1, 2, 3], [1, 0], [false, 1], [1.5, 2]]"_json},
      {kind::intmap, R"([{"any": 9}])"_json, R"([{}, {"parse": 0}, {"parse": true}, [1]])"_json},
      {kind::text, JsonArray{letters(599)}, JsonArray{letters(600), "", 1}},
      {kind::regex, JsonArray{letters(499)}, JsonArray{letters(500), "(", "", 1}},
      {kind::domainlist, JsonArray{Json(JsonArray(64, "a.cn"))},
       JsonArray{JsonArray(65, "a.cn"), JsonArray(), JsonArray{"a.cn", "a_b.cn"}, "a.cn"}},
      {valid_domain, JsonArray{"ab", "-a.cn", "抖音.中国", "a..b.c.d", letters(252)},
       JsonArray{"a", "a..cn", "a.cn.", "a/b.cn", letters(253), 12, nullptr}},
  };
  for (const auto& row : cases) {
    for (const Json& value : row.fit.items()) EXPECT_TRUE(row.kind(value)) << value;
    for (const Json& value : row.unfit.items()) EXPECT_FALSE(row.kind(value)) << value;
  }
  // A factory value unfit for its own kind would be a fallback that the loader itself refuses.
  for (const Field& field : SCHEMA) EXPECT_TRUE(field.kind(field.factory)) << field.name;
}

TEST(FetchScript, GivesOnlyACompleteDocument) {
  const Json document = R"({"version": "1", "expires_at": "x", "sig": "y"})"_json;
  const std::string unusual = R"({"script": {"version": "1", "expires_at": "x", "sig": "y",
                                             "n": [NaN, -Infinity]}})";
  // Paths without a branch of their own get the document with status 202, which /later uses to
  // show that a success other than 200 is not enough.
  const test::FakeServer cloud([&](Request& request) {
    if (request.path() == "/moved") return Response{302, {{"Location", "/good"}}};
    if (request.path() == "/text") return test::text_response("<html>");
    if (request.path() == "/unusual") return test::text_response(unusual);
    if (request.path() == "/unsigned")
      return test::text_response(R"({"script": {"version": "1", "expires_at": "x"}})");
    return test::json_response(JsonObject{{"script", document}},
                               request.path() == "/good" ? 200 : 202);
  });
  EXPECT_EQ(Json(fetch_script(cloud.url("/moved"))), document);
  // NaN and -Infinity have to survive the download, since the signature covers them.
  EXPECT_EQ(dump_json(Json(fetch_script(cloud.url("/unusual"))), {.non_finite = true}),
            R"({"version": "1", "expires_at": "x", "sig": "y", "n": [NaN, -Infinity]})");
  for (const char* path : {"/text", "/unsigned", "/later"}) {
    EXPECT_FALSE(fetch_script(cloud.url(path))) << path;
  }
  EXPECT_FALSE(fetch_script("file:///etc/passwd"));
}

}  // namespace
}  // namespace tesmar::scripts
