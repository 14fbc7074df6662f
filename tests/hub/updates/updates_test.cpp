/*
 * Exercises the update routes of a hub from check to fetch to launch. The hub under test, me,
 * starts at version 1.0 and takes its packages from a real leader, from a fake one whose answers
 * are scripted, or from its own folders when it has no group. Results are judged by the JSON
 * reply, by the contents of the updates folder and by the log, so a partial file left behind
 * counts as a failure. The later tests swap in updaters that are absent, broken or scripted and
 * watch how the background threads and the cloud routes report them.
 */
#include "hub/updates/applier.h"
#include "hub/updates/updaters.h"
#include "support/test_lan.h"

namespace tesmar::hub {
namespace {

using test::LanHub;

constexpr const char* FULL = "tesmar-full-2.0.zip";

struct Updating : testing::Test, test::TestLan {
  // The body runs after the members are initialised, so me exists here although it is declared
  // last.
  Updating() { me.root.write("config/version.json", R"({"version": "1.0"})"); }

  // A leader that lists one package, and answers a download as told; with a manifest, it lists a
  // newest version too and answers the manifest's download with that.
  void follow_fake(const std::string& name, const Json& size, Response download,
                   std::optional<Response> manifest = std::nullopt) {
    const JsonObject entry{{"name", name}, {"size", size}, {"type", "full"}, {"version", "2.0"}};
    JsonObject listing{{"ok", true}, {"packages", JsonArray{entry}}};
    if (manifest) listing.set("latest", "2.0");
    // Shared, so that copies of the handler serve the same two answers; each request gets a new
    // Response built from the stored fields.
    const auto answers = std::make_shared<std::pair<Response, std::optional<Response>>>(
        std::move(download), std::move(manifest));
    follow(add_fake([this, listing, answers](Request& request) {
      if (request.path() == "/api/update/list") return test::json_response(listing);
      // The file name is looked for in the whole target because it stands in the query, which the
      // path does not show. Asking for a manifest when none was given makes value() throw.
      const bool for_manifest = contains(request.target, "manifest.json");
      const Response& answer = for_manifest ? answers->second.value() : answers->first;
      downloads += for_manifest ? 0 : 1;
      return Response{answer.status, answer.headers, answer.body};
    }));
  }
  void follow(const std::string& leader_ip) {
    // A test may call this several times; without the clearing, the earlier leader would still be
    // a member's choice beside the new one.
    me.hub.groups.local_clear();
    me.hub.groups.membership_add({leader_ip, "editor", "id", "乙"});
  }
  // The updates folder, as names and contents.
  Json fetched() const {
    JsonObject files;
    for (const fs::path& file : list_folder(me.root / "updates")) {
      files.set(file.filename().native(), read_file(file));
    }
    return files;
  }

  // Atomic because the fake leader's handler counts here while the test's thread reads.
  std::atomic<int> downloads = 0;
  LanHub& me = add_hub();
};

TEST_F(Updating, AMemberFetchesItsChainFromTheLeader) {
  LanHub& leader = add_hub();
  me.join(leader, "乙");
  EXPECT_EQ(me.post("/api/update/check"),
            R"({"ok": false, "mine": "1.0", "error": "组长更新源返回异常"})"_json);
  leader.root.write("dist/updates/manifest.json", R"({"version": "2.0"})");
  EXPECT_EQ(me.post("/api/update/fetch")["error"], "更新源无发布包");
  leader.root.write("dist/updates/tesmar-delta-1.0-to-1.1.zip", "first");
  // The plus sign, the space, the ampersand and the non-ASCII character must come through the
  // download address unchanged.
  leader.root.write("dist/updates/tesmar-delta-1.1-to-1.2+新 &.zip", "second");
  leader.root.write("dist/updates/tesmar-full-2.0.zip", "whole");
  // A fetch clears this away: the folder's contents are compared in full below, and the name is
  // not among them.
  me.root.write("updates/.0123.part", "left by a crash");

  const Json chain = R"(["tesmar-delta-1.0-to-1.1.zip", "tesmar-delta-1.1-to-1.2+新 &.zip"])"_json;
  EXPECT_EQ(me.post("/api/update/check")["chain"], chain);
  // Nothing was launched here, yet the fetch is still ok: the packages are in place, and the
  // message tells the user to start the applier by hand.
  EXPECT_EQ(me.post("/api/update/fetch", {{"apply", "yes"}}),
            (JsonObject{{"ok", true},
                        {"downloaded", chain},
                        {"applied", false},
                        {"message", "更新包已就绪：请双击包根 apply-update.cmd 应用"}}));
  EXPECT_EQ(fetched(), R"({"manifest.json": "{\"version\": \"2.0\"}",
      "tesmar-delta-1.0-to-1.1.zip": "first", "tesmar-delta-1.1-to-1.2+新 &.zip": "second"})"_json);
  EXPECT_EQ(me.logged("update_fetch").items().at(0)["peerIp"], leader.ip());
  EXPECT_EQ(me.logged("update_apply"),
            R"([{"mine": "1.0", "to": "1.2+新 &", "started": false}])"_json);

  // The version in installed.json outranks the one in config/version.json. No delta starts at 1.5,
  // so the chain falls back to the full package; at 2.0 that package is no longer newer and
  // nothing is left.
  me.root.write("updates/installed.json", R"({"version": "1.5"})");
  EXPECT_EQ(me.post("/api/update/check"), R"({"ok": true, "mine": "1.5", "latest": "2.0",
      "source": "leader", "hasUpdate": true, "chain": ["tesmar-full-2.0.zip"]})"_json);
  me.root.write("updates/installed.json", R"({"version": "2.0"})");
  EXPECT_EQ(me.post("/api/update/check")["hasUpdate"], false);
  EXPECT_EQ(me.post("/api/update/fetch")["error"],
            "没有可从 2.0 升级的包（无接龙 delta，也无更高版本 full）");
  // The leader sees this call come from the member's address and refuses it, so one machine cannot
  // make another fetch.
  EXPECT_EQ(leader.client.from(me.ip(), "/api/update/fetch", JsonObject()).status, 403);

  follow(new_address());
  EXPECT_EQ(me.post("/api/update/fetch")["error"], "组长不可达（检查 IP 与防火墙）");
}

// A body whose end the leader shows only by closing may have been cut anywhere, so only a length
// that the list or the reply gives makes it whole.
TEST_F(Updating, ADownloadThatIsNotTheListedOneReplacesNothing) {
  me.root.write(fs::path("updates") / FULL, "earlier");
  // Runs one fetch that must fail, then compares the whole folder: the earlier file has to be
  // intact and no temporary file may lie beside it.
  const auto expect_failure = [&](const std::string& name, const Json& size, Response download,
                                  const std::string& why = "") {
    follow_fake(name, size, std::move(download));
    EXPECT_EQ(me.post("/api/update/fetch", {{"apply", true}}),
              json_error("下载失败：" + name + why));
    EXPECT_EQ(fetched(), (JsonObject{{FULL, "earlier"}}));
  };
  // Joined to the updates folder, such names could replace installed.json or lead out of the
  // folder. They are turned down before a request is made, which the count of 0 downloads shows.
  for (const char* name : {"installed.json", "..", "../tesmar-full-2.zip", "tesmar-full-/../2.zip",
                           "tesmar-full-\\2.zip", ""}) {
    expect_failure(name, 4, test::text_response("data"));
  }
  EXPECT_EQ(downloads, 0);
  expect_failure(FULL, 3, test::text_response("data"), "（长度不符：清单 3 字节，应答 4 字节）");
  expect_failure(FULL, 5, test::text_response("data"), "（长度不符：清单 5 字节，应答 4 字节）");
  expect_failure(FULL, nullptr, test::text_response("data", 404));
  // The reply promises 9 bytes and ends after 4. The user sees only the plain failure, while the
  // log names the IncompleteRead.
  expect_failure(FULL, nullptr, {.headers = {{"Content-Length", "9"}}, .body = "data"});
  EXPECT_THAT(me.log(), HasSubstr("download?name=tesmar-full-2.0.zip: IncompleteRead"));
  const std::string cut(3000, 'z');
  // Without a Content-Length the body ends when the connection closes. If the list gives no size
  // either, 3000 bytes cannot be told from a longer file cut short, so they are refused.
  expect_failure(FULL, nullptr, {.body = cut}, "（长度未知：清单无 size，应答无 Content-Length）");
  expect_failure(FULL, 4000, {.body = cut}, "（长度不符：收到 3000 字节，应为 4000 字节）");
  expect_failure(FULL, 4, {.body = cut}, "（长度不符：超出应有的 4 字节）");
  EXPECT_EQ(me.logged("update_fetch"), JsonArray());
  EXPECT_EQ(me.logged("update_apply"), JsonArray()) << "no applier was started";

  // A size that is no number counts as absent, and the reply's own length is enough. The next case
  // is the reverse: the list's 3000 vouches for a reply without a length.
  follow_fake(FULL, "unknown", test::text_response("data"));
  EXPECT_EQ(me.post("/api/update/fetch")["ok"], true);
  EXPECT_EQ(fetched(), (JsonObject{{FULL, "data"}}));
  follow_fake(FULL, 3000, {.body = cut});
  EXPECT_EQ(me.post("/api/update/fetch")["ok"], true);
  EXPECT_EQ(fetched(), (JsonObject{{FULL, cut}}));
}

// The packages are of use without it, so a manifest that is not a whole JSON object of a sane size
// fails nothing but itself.
TEST_F(Updating, OnlyAWholeManifestOfASaneSizeIsKept) {
  const std::string earlier = R"({"version": "1.9"})";
  me.root.write("updates/manifest.json", earlier);
  // Does a complete fetch with the given manifest and returns what the folder holds afterwards.
  // The package has to arrive whatever becomes of the manifest.
  const auto manifest_after = [&](const Response& manifest) {
    follow_fake(FULL, 5, test::text_response("whole"),
                Response{manifest.status, manifest.headers, manifest.body});
    EXPECT_EQ(me.post("/api/update/fetch")["ok"], true);
    EXPECT_EQ(read_file(me.root / "updates" / FULL), "whole");
    return read_file(me.root / "updates/manifest.json");
  };
  // Valid JSON followed by 1,048,576 spaces, so that only its size speaks against it.
  const std::string huge = "{\"version\": \"2.0\"}" + std::string(1 << 20, ' ');
  const Response refused[] = {
      {.headers = {{"Content-Length", "157286400"}}, .body = "{}"},
      {.body = huge},
      test::text_response(huge),
      test::text_response(R"({"version": )"),
      {.body = R"({"version": )"},
      test::text_response("[]"),
      test::text_response("no json"),
      test::text_response(R"({"version": "2.0"})", 404),
  };
  for (const Response& manifest : refused) {
    EXPECT_EQ(manifest_after(manifest), earlier) << manifest.body.substr(0, 20);
  }
  EXPECT_EQ(list_folder(me.root / "updates").size(), 2) << "no temporary file stays";
  // The byte order mark does not make the JSON invalid, and it is kept in the stored file.
  EXPECT_EQ(manifest_after({.body = "\xEF\xBB\xBF{\"version\": \"2.0\"}"}),
            "\xEF\xBB\xBF{\"version\": \"2.0\"}");
}

TEST_F(Updating, WithoutAGroupPackagesComeFromTheOwnFolders) {
  me.root.write("updates/tesmar-full-1.5.zip", "placed by hand");
  // There is no manifest, so latest is empty and hasUpdate is false, even though the chain names a
  // package that can be fetched.
  EXPECT_EQ(me.post("/api/update/check"), R"({"ok": true, "mine": "1.0", "latest": "",
      "source": "local", "hasUpdate": false, "chain": ["tesmar-full-1.5.zip"]})"_json);
  EXPECT_EQ(me.post("/api/update/fetch")["downloaded"], JsonArray{"tesmar-full-1.5.zip"});

  const std::string package(4 << 20, 'x');
  me.root.write(fs::path("dist/updates") / FULL, package);
  me.root.write("dist/updates/manifest.json", "{}");
  // A folder under the package's name blocks the copy. It must still be empty when fs::remove
  // takes it away below, since that call throws on a folder with contents.
  fs::create_directories(me.root / "updates" / FULL);
  EXPECT_THAT(me.post("/api/update/fetch")["error"].as_text(),
              StartsWith("复制 tesmar-full-2.0.zip 失败："));

  fs::remove(me.root / "updates" / FULL);
  Tasks clicks;
  // Four fetches at once write the same 4 MiB file. All of them must succeed, and the result must
  // be whole with no temporary file beside it.
  for (int i = 0; i < 4; ++i) {
    clicks.once([&] { EXPECT_EQ(me.post("/api/update/fetch")["ok"], true); });
  }
  clicks.join();
  // Compared inside EXPECT_TRUE, so a failure does not print megabytes of package.
  EXPECT_TRUE(fetched() == (JsonObject{{"tesmar-full-1.5.zip", "placed by hand"},
                                       {FULL, package},
                                       {"manifest.json", "{}"}}));
}

TEST_F(Updating, TheApplierStartsOnlyWhenItIsAllThere) {
  const auto launch = [&](const fs::path& interpreter) {
    return update_apply_detached(me.hub.paths, interpreter, me.hub.log);
  };
  // Puts the parts in place one by one: the first round lacks both and reports the script in
  // tools, the second lacks only the one in app. Both contain a shell command, so /bin/sh can run
  // them and leave a file named started as proof.
  for (const char* part : {"tools/apply_update.ps1", "app/update_apply.py"}) {
    EXPECT_FALSE(launch("/bin/sh"));
    EXPECT_THAT(me.log(), HasSubstr("应用器缺失：" + (me.root / part).string()));
    me.root.write(part, "touch started");
  }
  EXPECT_FALSE(launch("/no/such/interpreter"));
  EXPECT_THAT(me.log(), HasSubstr("拉起应用器失败：OSError"));
  EXPECT_TRUE(launch("/bin/sh"));
  EXPECT_TRUE(test::eventually([&] { return is_file(me.root / "started"); }));
}

// Plays an updater whose forced checks give three outcomes in turn. The first returns false with
// need_manual false, the second returns false with need_manual true, and the third returns true.
// Unforced calls do not count, because the && stops before the increment. Its loop blocks until
// keep_running turns false.
struct FakeUpdater : siblings::Updater {
  void loop(const std::function<bool()>& keep_running) override {
    looping = true;
    test::eventually([&] { return !keep_running(); }, Seconds::max());
  }
  JsonObject status() override { return {{"state", "idle"}}; }
  std::optional<bool> check_and_apply(bool force) override { return force && ++checks == 3; }
  bool need_manual() override { return checks == 2; }

  std::atomic<bool> looping = false;
  std::atomic<int> checks = 0;
};

TEST_F(Updating, WithoutAnUpdaterNothingClaimsACheck) {
  start_update_watcher(me.hub.tasks, nullptr, me.hub.log);
  start_ext_updater(me.hub.tasks, nullptr, me.hub.log);
  EXPECT_THAT(me.log(), HasSubstr("自动更新线程启动失败: ModuleNotFoundError: updater 未安装"));
  EXPECT_THAT(me.log(), HasSubstr("插件更新线程启动失败: ModuleNotFoundError: ext_updater 未安装"));
  EXPECT_THAT(me.log(), Not(HasSubstr("线程已启动")));
  EXPECT_EQ(me.post("/api/update/cloud_status"), json_error("updater 未安装"));
  EXPECT_EQ(me.post("/api/update/cloud_apply"),
            R"({"ok": false, "applied": false, "msg": "云端不可达或校验未过，稍后再试"})"_json);
}

TEST_F(Updating, AWatcherThatFailsIsHeardOf) {
  // Throws as soon as its thread enters the loop; the error has to be caught there and reach the
  // log.
  struct Broken : siblings::Watcher {
    void loop(const std::function<bool()>&) override { throw Error("OSError", "no folder"); }
  };
  Broken watcher;
  start_ext_updater(me.hub.tasks, &watcher, me.hub.log);
  EXPECT_TRUE(
      test::eventually([&] { return contains(me.log(), "插件更新线程异常: OSError: no folder"); }));
}

TEST(Updater, RunsUntilTheHubStopsAndAnswersItsRoutes) {
  // Declared before the hub and so destroyed after it, because the watcher thread uses the plain
  // pointer. When the hub goes, keep_running has to turn false, or the loop would never return.
  const auto updater = std::make_shared<FakeUpdater>();
  LanHub pc({.options = [&](HubOptions& options) { options.updater = updater; }});
  start_update_watcher(pc.hub.tasks, updater.get(), pc.hub.log);
  EXPECT_TRUE(test::eventually([&] { return updater->looping.load(); }));

  EXPECT_EQ(pc.post("/api/update/cloud_status"), R"({"state": "idle"})"_json);
  EXPECT_EQ(pc.post("/api/update/cloud_apply"),
            R"({"ok": true, "applied": false, "msg": "已是最新版本"})"_json);
  EXPECT_THAT(pc.post("/api/update/cloud_apply")["msg"].as_text(), StartsWith("当前版本跨度太大"));
  EXPECT_EQ(pc.post("/api/update/cloud_apply")["applied"], true);
}

}  // namespace
}  // namespace tesmar::hub
