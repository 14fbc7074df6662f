#include "fetch/script_feed.h"
#include "support/basics.h"
#include "support/script_signer.h"
#include "support/web.h"

namespace tesmar::fetch {
namespace {

struct Configured : testing::Test {
  void configure(const Json& document) { root.write("config/tesmar.json", dump_json(document)); }

  test::TempDir root;
  Paths paths{root.write("a/b/engines/kavri/deskrun.py", "").parent_path()};
  SuiteConfig config{paths};
  test::ScriptSigner signer;
  ScriptFeed feed{paths, config, signer.pubkey_hex(), Clock()};
};

TEST_F(Configured, TheNearestFileAboveTheAppDecidesEvenWhenBroken) {
  const auto agent = [&] { return config.download_ua(Settings()); };
  root.write("a/b/engines/kavri/config/tesmar.json", R"({"kavri": {"downloadUA": "own"}})");
  EXPECT_EQ(agent(), Settings().ua_browser);
  configure(R"({"kavri": {"downloadUA": " \" far\" "}})"_json);
  EXPECT_EQ(agent(), " far");
  root.write("a/b/config/tesmar.json", "\xEF\xBB\xBF{\"kavri\": {\"downloadUA\": \"near\"}}");
  EXPECT_EQ(agent(), "near");
  for (const char* useless : {"{", "[]", R"({"kavri": 3})"}) {
    root.write("a/b/config/tesmar.json", useless);
    EXPECT_EQ(agent(), Settings().ua_browser);
  }
}

TEST_F(Configured, TheOutputFolderFallsBackStepByStep) {
  const auto out_dir = [&](const fs::path& downloads, const fs::path& pool) {
    configure(JsonObject{{"kavri", JsonObject{{"downloadsRoot", downloads.string()}}},
                         {"poolRoot", pool.string()}});
    return config.out_dir();
  };
  EXPECT_EQ(out_dir(root / "a", root / "pool"), root / "a");
  EXPECT_EQ(out_dir(root / "missing", root / "new/pool"), root / "new/pool");
  EXPECT_TRUE(is_folder(root / "new/pool"));
  EXPECT_FALSE(path_exists(root / "missing"));
  EXPECT_EQ(out_dir(paths.launcher(), ""), root / "pools");
  EXPECT_EQ(out_dir("", paths.launcher() / "pool"), paths.out_dir());
}

TEST_F(Configured, AScriptMakesANewSnapshotAndNeedNotNameEveryTimeout) {
  const auto before_script = feed.settings();
  write_atomically(paths.script_path(), dump_json(signer.sign(R"({
      "domains": {"media": ["a.cn"]}, "transport": {"timeouts": {"parse": 9}, "maxParts": 0},
      "specs": {"targetH": 1080, "floorPortrait": [true, 5], "ratioTolerance": 1}})"_json)));
  EXPECT_EQ(report_line(feed.apply_script()),
            "剧本 v1 source=script rejected=['transport.maxParts']");

  const auto settings = feed.settings();
  EXPECT_THAT(settings->media_domains, ElementsAre("a.cn"));
  EXPECT_EQ(settings->timeout_parse.count(), 9);
  EXPECT_EQ(settings->timeout_host.count(), 240);
  EXPECT_EQ(settings->target_ratio, 1);
  EXPECT_EQ(settings->qc_floor_portrait, (Dimensions{1, 5}));
  EXPECT_EQ(before_script->target_ratio, 0.5625);

  remove_file(paths.script_path());
  EXPECT_EQ(report_line(feed.apply_script()), "剧本 factory source=factory reason=no_script_file");
  EXPECT_EQ(feed.settings()->target_ratio, 0.5625);
}

TEST_F(Configured, OnlyADownloadThatVerifiesReplacesTheStoredScript) {
  const auto offer = [&](const JsonObject& document) {
    const test::FakeServer cloud([&](Request&) {
      return test::json_response(JsonObject{{"script", document}});
    });
    configure(JsonObject{{"kavri", JsonObject{{"scriptUrl", " " + cloud.url("/s?x=1")}}}});
    return feed.apply_script().version;
  };
  const JsonObject genuine = signer.sign(R"({"version": "秋"})"_json);
  EXPECT_EQ(offer(genuine), "秋");
  EXPECT_EQ(offer(test::ScriptSigner().sign(JsonObject())), "秋");
  EXPECT_EQ(offer(signer.sign(R"({"expires_at": "20200101"})"_json)), "秋");
  EXPECT_EQ(feed.apply_script().version, "秋") << "the cloud has gone";
  EXPECT_EQ(read_file(paths.script_path()), dump_json(genuine, {.indent = 1}));
  EXPECT_THAT(list_folder(paths.root), ElementsAre(paths.launcher(), paths.script_path()));
}

}  // namespace
}  // namespace tesmar::fetch
