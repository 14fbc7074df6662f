#include <sys/stat.h>

#include "base/text.h"
#include "hub/capture/image_worker.h"
#include "hub/capture/retention.h"
#include "hub/leftovers.h"
#include "hub/script_refresh.h"
#include "platform/process_table.h"
#include "store/ads/script.h"
#include "support/script_signer.h"
#include "support/test_hub.h"

namespace tesmar::hub {
namespace {

struct HubCore : testing::Test, test::TestHub {};

TEST_F(HubCore, APatchKeepsTheRestOfTheFileAndWritesAscii) {
  const fs::path file =
      root.write("config/tesmar.json",
                 "\xEF\xBB\xBF{\"group\": {\"lan\": 1}, \"zediraz\": {}, \"kavri\": null}");
  hub.config.patch_app_config("kavri", {{"downloadsRoot", "池"}});
  hub.config.patch_app_config("group", {{"autoPush", true}});
  EXPECT_EQ(read_file(file), R"({
  "group": {
    "lan": 1,
    "autoPush": true
  },
  "zediraz": {},
  "kavri": {
    "downloadsRoot": "\u6c60"
  }
})");
}

TEST_F(HubCore, APatchNeverReplacesWhatItCannotRead) {
  for (const char* damaged : {R"({"group": {"lan": true},})", "[]", "", R"({"group": "text"})"}) {
    const fs::path file = root.write("config/tesmar.json", damaged);
    EXPECT_THROW(hub.config.patch_app_config("group", {{"autoPush", true}}), Error) << damaged;
    EXPECT_EQ(read_file(file), damaged);
    EXPECT_FALSE(hub.config.group_flag("lan"));
  }
}

TEST(HubGroupFiles, ADamagedOneIsReportedOnceAndKept) {
  const auto damage = [](hub::HubOptions& options) {
    make_folders(options.root / "data");
    write_atomically(options.root / "data/group.json", "{\"memberships\": [");
  };
  const test::TestHub it({.options = damage});
  const std::string complaint = "data/group.json 不是有效的 JSON 对象，未改动：请修复或删除该文件";
  EXPECT_EQ(split(it.log(), "组网数据文件损坏：" + complaint).size(), 2);
  const test::Answer answer = it.client.post("/api/group/remove", R"({"memberId": "1"})"_json);
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.json()["error"], "ValueError: " + complaint);
  EXPECT_EQ(it.client.get("/api/group/members").json(), R"({"ok": true, "members": []})"_json);
  EXPECT_EQ(read_file(it.root / "data/group.json"), "{\"memberships\": [");
}

// The group log records what was done: while it cannot be written, what it would record still
// happens and is answered as it went.
TEST(HubGroupFiles, ADamagedLogFailsNoneOfWhatItWouldRecord) {
  const auto damage = [](hub::HubOptions& options) {
    make_folders(options.root / "data");
    write_atomically(options.root / "data/group-log.json", "[{");
  };
  test::TestHub it({.options = damage});
  const Json push = R"({"product": {"product_id": "100001", "title": "箱"}, "from": "乙"})"_json;
  const test::Answer answer = it.client.post("/api/group/push", push);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.json()["ok"], true);
  EXPECT_EQ(test::select(it.hub.db, "SELECT status FROM products"), R"([["pooled"]])"_json);
  EXPECT_EQ(read_file(it.root / "data/group-log.json"), "[{");
  EXPECT_EQ(split(it.log(), "组网数据文件损坏：").size(), 2) << "reported once";
}

TEST_F(HubCore, RacingPatchesAllSurvive) {
  Tasks writers;
  for (int i = 0; i < 16; ++i) {
    writers.once([&, i] { hub.config.patch_app_config("group", {{std::to_string(i), i}}); });
  }
  writers.join();
  EXPECT_EQ(hub.config.read_app_config()["group"].members().size(), 16);
}

// On a PC that people share, the pool, the notes and the ad spend are the owner's alone, also
// in the files that an earlier release left readable by all.
TEST(HubDataFiles, AreTheOwnersAloneAfterAStartAndAChange) {
  umask(022);
  const auto earlier_release = [](HubOptions& options) {
    const fs::path data = options.root / "data";
    make_folders(data / "backups");
    Connection(data / "tesmar.db").execute("CREATE TABLE earlier(n)");
    for (const char* file : {"group-log.json", "backups/tesmar-20250309.db", "products/1.jpg"}) {
      make_folders((data / file).parent_path());
      write_atomically(data / file, "[]");
    }
    make_folders(options.root / "logs/raw");  // the archive holds every captured page
    write_atomically(options.root / "logs/raw/raw-20250309.jsonl.gz", "");
  };
  test::TestHub it({.options = earlier_release});
  const fs::path data = it.root / "data";
  const auto others_rights = [](const fs::path& path) {
    return static_cast<int>(fs::status(path).permissions()) & 077;
  };
  EXPECT_EQ(others_rights(data / "group-log.json"), 0) << "at start";
  EXPECT_EQ(others_rights(it.root / "logs"), 0);
  EXPECT_EQ(others_rights(it.root / "logs/raw/raw-20250309.jsonl.gz"), 0);

  const Json push = R"({"product": {"product_id": "100001", "title": "箱"}, "from": "乙"})"_json;
  EXPECT_EQ(it.client.post("/api/group/push", push).json()["ok"], true);
  it.hub.groups.members_add("乙", "10.0.0.2", "editor");
  const test::FakeServer pictures(
      [](Request&) { return test::text_response(std::string(100, 'x')); });
  {
    store::Session sql(it.hub.db);
    it.hub.images.enqueue_image(sql, "100001", pictures.url("/1.jpg"));
  }
  download_images(it.hub.db, it.hub.images);
  it.hub.ads.history.hist_conn().execute(
      "INSERT INTO qc_hist(kind, shop_id, stat_date, scope, scope_id) VALUES ('ad', '1', '', '', "
      "'')");

  store::Session sql(it.hub.db);  // SQLite makes the files beside a database as it writes
  sql.execute("INSERT INTO categories(cate_id, batch_date) VALUES ('1', '2025-03-10')");
  EXPECT_EQ(others_rights(data), 0);
  std::vector<std::string> seen;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data)) {
    seen.push_back(fs::relative(entry.path(), data));
    EXPECT_EQ(others_rights(entry.path()), 0) << seen.back();
  }
  EXPECT_THAT(seen, testing::IsSupersetOf(
                        {"tesmar.db", "tesmar.db-wal", "tesmar.db-shm", "qc-hist.db",
                         "qc-hist.db-wal", "qc-hist.db-shm", "group.json", "group-log.json",
                         "backups", "backups/tesmar-20250310.db", "backups/tesmar-20250309.db",
                         "products", "products/100001.jpg"}));
}

// The store may lie on a second disk, with data/ and logs/ links to it: what they lead to is the
// store. A link inside them still leads nowhere that the hub changes.
TEST(HubDataFiles, AreTheOwnersAloneBehindALink) {
  umask(022);
  const auto on_a_second_disk = [](HubOptions& options) {
    const fs::path disk = options.root / "disk";
    for (const char* folder : {"data", "logs", "shared"}) make_folders(disk / folder);
    fs::create_directory_symlink("disk/data", options.root / "data");
    fs::create_directory_symlink(disk / "logs", options.root / "logs");
    fs::create_directory_symlink(disk / "shared", disk / "data/shared");
  };
  test::TestHub it({.options = on_a_second_disk});
  it.hub.log("记下");
  const fs::path disk = it.root / "disk";
  const auto rights = [](const fs::path& path) {
    return static_cast<int>(fs::symlink_status(path).permissions());
  };
  EXPECT_EQ(rights(disk / "data"), 0700);
  EXPECT_EQ(rights(disk / "logs"), 0700);
  EXPECT_EQ(rights(disk / "shared"), 0755);
  EXPECT_TRUE(fs::is_symlink(it.root / "logs"));
  EXPECT_TRUE(is_folder(disk / "logs/raw"));
  EXPECT_THAT(it.log(), testing::HasSubstr("记下"));
  EXPECT_EQ(rights(disk / "logs/raw") & 077, 0);
  for (const fs::path& file : list_folder(disk / "logs")) {
    EXPECT_EQ(rights(file) & 077, 0) << file;
  }
}

TEST_F(HubCore, TheFirstRequestOfADayRunsTheMaintenance) {
  test::run_sql(hub.db, "INSERT INTO categories(cate_id, batch_date) VALUES ('1', '2025-03-03')");
  const fs::path archive = root.write("logs/raw/raw-20250301.jsonl.gz", "");
  fs::last_write_time(archive, fs::last_write_time(archive) - std::chrono::years(50));
  client.get("/nowhere");
  EXPECT_TRUE(is_file(archive));

  time.advance(SECONDS_PER_DAY);
  client.get("/nowhere");
  client.get("/nowhere");
  EXPECT_EQ(read_file(root / "logs/tesmar-20250311.log"),
            "[2025-03-11 12:00:00] 跨天清理：{'videos': 0, 'products': 0, 'categories': 1, "
            "'ingest_log': 0, 'qc_daily': 0, 'qc_listen_videos': 0, 'qc_listen_log': 0}\n"
            "[2025-03-11 12:00:00] 存档滚动清理：删除 1 个超 7 天文件\n"
            "[2025-03-11 12:00:00] 每日备份完成：tesmar-20250311.db\n");
}

TEST_F(HubCore, AFailedStepRaisesTheDiskFlagAndTheOthersStillRun) {
  test::run_sql(hub.db, R"(
      INSERT INTO categories(cate_id, batch_date) VALUES ('1', '2020-01-01');
      CREATE TRIGGER failing BEFORE DELETE ON categories
      BEGIN SELECT RAISE(ABORT, 'Disk I/O error'); END)");
  EXPECT_EQ(client.get("/api/version").json()["disk_full"], false);
  time.advance(SECONDS_PER_DAY);
  EXPECT_EQ(client.get("/api/version").json()["disk_full"], true);
  EXPECT_THAT(log(), HasSubstr("跨天清理失败：DatabaseError: Disk I/O error"));
  EXPECT_TRUE(is_file(root / "data/backups/tesmar-20250311.db"));
}

TEST_F(HubCore, AnArchiveThatGoesMeanwhileIsSkipped) {
  const Clock years_later([] { return 4e9; });
  test::while_files_vanish(root / "logs/raw", "raw-{}", [&] {
    EXPECT_NO_THROW(archive_cleanup(hub.paths, years_later, hub.log, 7));
  });
}

TEST_F(HubCore, TheSweepTakesOnlyTemporaryFilesADayOld) {
  const fs::path stale = root.write("data/.0123456789abcdef.part", "");
  const fs::path fresh = root.write("pools/P/.fedcba9876543210.part", "");
  const fs::path kept = root.write("pools/P/clip.mp4.part", "");
  const double real_now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  time.advance(real_now - hub.db.clock().now() + 2 * SECONDS_PER_DAY);
  fs::last_write_time(fresh, fs::file_time_type::clock::now() + std::chrono::hours(30));

  Tasks tasks(0.001);
  start_leftover_sweep(tasks, hub.paths, hub.pool_folders, hub.db.clock(), hub.log);
  EXPECT_TRUE(test::eventually([&] { return !path_exists(stale); }));
  tasks.stop();
  EXPECT_TRUE(path_exists(fresh));
  EXPECT_TRUE(path_exists(kept));
  EXPECT_THAT(log(), HasSubstr("已清理中断残留的临时文件：" + stale.string()));
}

// What the cloud offers is data until it verifies as the store would read it: the script it would
// replace is the one that did.
TEST_F(HubCore, OnlyAScriptThatTheStoreAcceptsReplacesTheStoredOne) {
  const test::ScriptSigner signer;
  const test::ScriptSigner stranger;
  const std::string stored = dump_json(signer.sign(R"({"version": "7"})"_json), {.indent = 1});
  root.write("config/qc-script.json", stored);
  Json answer;
  int status = 200;
  const test::FakeServer cloud([&](Request& request) {
    EXPECT_EQ(request.target, "/script/get?name=qc_params");
    return test::json_response(answer, status);
  });
  hub.config.patch_app_config("cloud", {{"enabled", true}, {"apiBase", cloud.url()}});
  const auto refresh = [&] {  // the file, and what was logged
    const std::string before = log();
    maybe_refresh_qc_script(hub.cloud, hub.paths.qc_script(), signer.pubkey_hex(),
                            hub.db.clock().now(), hub.log);
    return std::pair(read_file(hub.paths.qc_script()), log().substr(before.size()));
  };

  JsonObject forged = signer.sign(R"({"version": "8"})"_json);
  forged.set("version", "9");
  const struct {
    Json script;
    int status;
    const char* reason;  // in the one log line; none for an answer that offers no script
  } refused[] = {
      {R"([])"_json, 200, nullptr},
      {signer.sign(R"({"version": "8"})"_json), 500, nullptr},
      {R"({"junk": 1})"_json, 200, "missing_version"},
      {JsonObject(), 200, "missing_version"},
      {R"({"version": "8", "expires_at": "29990101"})"_json, 200, "missing_sig"},
      {forged, 200, "bad_signature"},
      {stranger.sign(R"({"version": "8"})"_json), 200, "bad_signature"},
      {signer.sign(R"({"version": "8", "expires_at": "20250301"})"_json), 200, "expired"},
      {signer.sign(R"({"version": "8", "policy": [1]})"_json), 200, "loader_exception"},
  };
  for (const auto& [script, given_status, reason] : refused) {
    answer = JsonObject{{"script", script}};
    status = given_status;
    const auto [text, logged] = refresh();
    EXPECT_EQ(text, stored) << dump_json(script);
    EXPECT_EQ(split(logged, "\n").size(), reason ? 2 : 1) << logged;
    EXPECT_THAT(logged, HasSubstr(reason ? reason : "")) << dump_json(script);
  }
  EXPECT_EQ(list_folder(root / "config").size(), 2) << "no temporary file stays";

  const JsonObject newer = signer.sign(R"({"version": "8", "note": "版"})"_json);
  answer = JsonObject{{"script", newer}};
  status = 200;
  const auto [text, logged] = refresh();
  EXPECT_EQ(parse_json(text), newer);
  EXPECT_THAT(text, HasSubstr("\n \"note\": \"版\""));
  EXPECT_EQ(logged, "");
  EXPECT_EQ(store::load_qc_script(hub.paths.qc_script(), signer.pubkey_hex(), hub.db.clock().now())
                .report.version,
            "8");
}

TEST_F(HubCore, APortHeldByAStrangerIsDiagnosedAndTheStartFails) {
  const Listener stranger({"127.0.0.1", 0});
  Hub second({.root = root.path(), .port = stranger.port(), .pace = 0, .console = false});
  EXPECT_THROW(second.serve(), std::system_error);
  EXPECT_THAT(log(), HasSubstr(fmt::format("端口{}取证: OCCUPIER pid={} state=Listen name=",
                                           stranger.port(), own_pid())));
  EXPECT_THAT(log(), HasSubstr("清残留引擎: KILLED=0"));
  EXPECT_THAT(log(), HasSubstr("数据中枢启动失败：OSError"));
}

}  // namespace
}  // namespace tesmar::hub
