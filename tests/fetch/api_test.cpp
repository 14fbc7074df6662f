#include <sys/file.h>

#include <thread>

#include "base/loose.h"
#include "platform/system.h"
#include "support/test_app.h"

namespace tesmar::fetch {
namespace {

using testing::UnorderedElementsAre;

// An app whose batch runner is whatever the test says.
struct AppApi : testing::Test {
  Json post(std::string_view path, const Json& body = JsonObject()) const {
    return suite.client.post(path, body).json();
  }
  Json start(const std::string& links, const std::string& label = "") const {
    return post("/api/start", JsonObject{{"links", links}, {"batch", label}});
  }
  std::vector<std::string> tasks_when_idle() const {
    std::vector<std::string> lines;
    const Json state = suite.idle_state();
    for (const Json& task : state["tasks"].items()) {
      lines.push_back(fmt::format("{} {} {}", to_text(task["workId"]), to_text(task["batch"]),
                                  to_text(task["status"])));
    }
    return lines;
  }

  BatchRunner runner = [](const Batch&) {};
  std::atomic<bool> quit = false;
  test::TestApp suite{[this](AppOptions& options) {
    options.run_batch = [this](const Batch& batch) { runner(batch); };
    options.quit = [this] { quit = true; };
  }};
  App& app = suite.app;
};

TEST_F(AppApi, ServesThePageAndTheStateAndNothingElse) {
  const test::Answer page = suite.client.get("/index.html?x");
  EXPECT_EQ(header_value(page.headers, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(header_value(page.headers, "X-Frame-Options"), "DENY");
  EXPECT_EQ(header_value(page.headers, "Content-Security-Policy"), "frame-ancestors 'none'");
  EXPECT_THAT(page.body, HasSubstr(R"(<option value="worker-3">worker-3</option></select>)"));
  EXPECT_EQ(suite.client.send("GET", "/", {{"Sec-Fetch-Site", "cross-site"}}).status, 200)
      << "a link from another site";

  app.board.task("1", [](Task& task) { task.got = 5; });
  app.board.set_status("1", Status::downloading);
  EXPECT_EQ(dump_json(suite.state()["tasks"]),
            R"([{"workId": "1", "title": "", "author": "", "status": "下载中", "sizeMB": 0, )"
            R"("original": false, "verdict": "", "file": "", "batchDir": "", "batch": "", )"
            R"("got": 5, "total": 0, "percent": 0}])");
  for (const test::Answer& answer : {suite.client.get("/api/stop"), suite.client.post("/")}) {
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.json(), refusal("not found"));
  }
}

TEST_F(AppApi, OnlyProgramsAndItsOwnPagesMayCall) {
  const std::string port = std::to_string(app.port());
  const std::pair<std::string, bool> origins[] = {
      {"", true},
      {"http://127.0.0.1:" + port, true},
      {"http://localhost:" + port, true},
      {"http://" + host_name() + ":" + port, true},
      {"http://[::1]:" + port, true},
      {"https://evil.example", false},
      {"null", false},
      {"http://127.0.0.1.evil.example:" + port, false},
      {"http://localhost.evil.example", false},
      {"https://127.0.0.1:" + port, false},
      {"http://evil.example:" + port, false},
      {"http://localhost:8901", false},
      {"http://[::1]", false},
      {"https://compass.jinritemai.com", false},
      {"chrome-extension://abcdefghijklmnop", false},
  };
  const std::pair<const char*, const char*> routes[] = {
      {"GET", "/api/state"},      {"POST", "/api/start"}, {"POST", "/api/stop"},
      {"POST", "/api/set_adapt"}, {"POST", "/api/login"}, {"OPTIONS", "/api/start"},
  };
  for (const auto& [origin, trusted] : origins) {
    for (const auto& [method, path] : routes) {
      const test::Answer answer = suite.client.from_page(origin, method, path, R"({"slot": "x"})");
      const std::string context = fmt::format("{} {} from {}", method, path, origin);
      if (trusted) {
        EXPECT_NE(answer.status, 403) << context;
      } else {
        EXPECT_EQ(answer.status, 403) << context;
        EXPECT_EQ(answer.json(), refusal("仅限本机调用")) << context;
      }
      EXPECT_EQ(find_header(answer.headers, "Access-Control-Allow-Origin"), nullptr) << context;
    }
  }
}

TEST_F(AppApi, ARefusedPageChangesNothing) {
  const std::string port = std::to_string(app.port());
  const Headers evil{{"Origin", "https://evil.example"}};
  const Headers rebound{{"Host", "evil.example:" + port}};
  const Headers other_site{{"Sec-Fetch-Site", "same-site"}};
  const Headers by_name{{"Host", host_name() + ":" + port}};
  const Headers foreign{{"Referer", "http://evil.example/"}};
  for (const Headers& headers : {evil, rebound, other_site, by_name, foreign}) {
    EXPECT_EQ(suite.client.send("POST", "/api/set_adapt", headers, R"({"enabled": false})").status,
              403);
    EXPECT_EQ(suite.client.send("POST", "/api/shutdown", headers, "{}").status, 403);
    EXPECT_EQ(suite.client.send("GET", "/api/state", headers).status, 403);
  }
  EXPECT_EQ(suite.state()["adaptEnabled"], true);
  EXPECT_FALSE(quit.load());

  // The page, opened by the host name, polls with its own Referer.
  const std::string own_page = "http://" + host_name() + ":" + port + "/";
  EXPECT_EQ(
      suite.client
          .send("GET", "/api/state", {{"Host", host_name() + ":" + port}, {"Referer", own_page}})
          .status,
      200);
  const Headers own{{"Origin", "http://localhost:" + port}, {"Host", "localhost:" + port}};
  EXPECT_EQ(suite.client.send("POST", "/api/shutdown", own, "{}").status, 200);
  EXPECT_TRUE(test::eventually([&] { return quit.load(); }));
}

TEST_F(AppApi, StartHandsEachWorkOnceToTheRunner) {
  Batch given;
  Json seen;
  runner = [&](const Batch& batch) {
    given = batch;
    seen = suite.state();
  };
  app.state.set_logged_in("worker-2", true);
  const Json reply = post(
      "/api/start",
      JsonObject{
          {"links",
           "看看 7.12 https://v.douyin.com/ab/\n7000000001\u3000https://v.douyin.com/ab/ "
           "https://www.douyin.com/video/7000000001 https://www.douyin.com/?modal_id=7000000002"},
          {"batch", "批次1"},
          {"out_dir", (suite.root / "new/out").string()}});
  EXPECT_EQ(reply, R"({"ok": true, "count": 3, "slot": "worker-2"})"_json);
  EXPECT_THAT(tasks_when_idle(), ElementsAre("7000000001 批次1 失败", "7000000002 批次1 失败"));
  EXPECT_THAT(given.sources, UnorderedElementsAre("https://v.douyin.com/ab/", "7000000001",
                                                  "https://www.douyin.com/?modal_id=7000000002"));
  EXPECT_EQ(given.out_dir, suite.root / "new/out");
  EXPECT_EQ(seen["running"], true);
  EXPECT_EQ(seen["batch"], "批次1");
  EXPECT_EQ(seen["tasks"].items().at(1)["status"], "等待");

  post("/api/start",
       JsonObject{{"links", "7000000001"}, {"out_dir", (app.paths.state_file() / "x").string()}});
  suite.idle_state();
  EXPECT_FALSE(given.out_dir);
  EXPECT_THAT(suite.log(), HasSubstr("⚠ 下发产出目录不可用（"));
}

TEST_F(AppApi, ARefusalMakesNoTaskAndBlocksNoLaterBatch) {
  EXPECT_EQ(start("7000000001")["needLogin"], true);
  app.state.set_logged_in("worker-1", true);
  EXPECT_EQ(start("只有文字 123"), refusal("没有识别到链接或作品编号"));
  EXPECT_EQ(suite.client.post_bytes("/api/start", "{").json(), refusal("没有识别到链接或作品编号"));

  suite.apply_script(R"({"specs": {"diskFloorGb": 1000000000}})"_json);
  EXPECT_THAT(start("7000000001", "full")["message"].as_text(),
              testing::MatchesRegex("磁盘空间不足：/.* 剩余 [0-9]+\\.[0-9]GB（水位 1000000000GB），"
                                    "视频无法写入，批次未启动。请手动清理视频文件后重试"));
  EXPECT_THAT(tasks_when_idle(), IsEmpty());
  EXPECT_EQ(suite.state()["batch"], "");

  suite.apply_script(JsonObject());
  EXPECT_EQ(start("7000000001")["ok"], true);
}

TEST_F(AppApi, OfRacingStartsOneRunsUntilItIsStopped) {
  runner = [&](const Batch&) { test::eventually([&] { return app.board.stop_requested(); }); };
  app.state.set_logged_in("worker-1", true);
  EXPECT_EQ(post("/api/stop"), refusal("当前没有在跑的批次"));

  std::atomic<int> refused = 0;
  std::vector<std::jthread> callers(8);
  for (std::jthread& caller : callers) {
    caller = std::jthread(
        [&] { refused += start("7000000001") == refusal("已有批次在跑，请等它结束"); });
  }
  callers.clear();
  EXPECT_EQ(refused, 7);
  EXPECT_EQ(post("/api/stop"), R"({"ok": true})"_json);
  suite.idle_state();
  EXPECT_FALSE(app.board.stop_requested());
}

TEST_F(AppApi, ABatchIsClosedHoweverItsRunnerEnds) {
  app.state.set_logged_in("worker-1", true);
  runner = [&](const Batch&) {
    app.board.set_status("7000000001", Status::done);
    app.board.set_status("7000000002", Status::done);
  };
  start("7000000001 7000000002", "old");
  suite.closed_log();

  // A short link turns out to name a work of the earlier batch. The page sends no label.
  runner = [&](const Batch&) {
    app.board.set_status("7000000002", Status::downloading);
    throw std::runtime_error("broken");
  };
  post("/api/start", JsonObject{{"links", "https://v.douyin.com/ab/"}});
  EXPECT_THAT(tasks_when_idle(),
              ElementsAre("7000000001 old 完成", "7000000002 批次20250310-120000 失败"));
  EXPECT_THAT(suite.closed_log(), testing::EndsWith("broken\n批次结束\n"));
}

TEST_F(AppApi, ABatchIsClosedBeforeItsEndIsSavedAndLogged) {
  app.state.set_logged_in("worker-1", true);
  std::optional<File> held_log;
  runner = [&](const Batch&) {
    app.board.set_status("7000000001", Status::downloading);
    // The end's log line waits for this lock.
    held_log = File::update(app.paths.logs_dir() / "kavri-20250310.log");
    flock(held_log->descriptor(), LOCK_EX);
  };
  start("7000000001");
  EXPECT_TRUE(test::eventually([&] { return !app.board.snapshot().running; }, Seconds(5)));
  EXPECT_THAT(tasks_when_idle(), ElementsAre("7000000001 批次20250310-120000 失败"));
  EXPECT_THAT(suite.log(), Not(HasSubstr("批次结束")));
  held_log.reset();
  EXPECT_THAT(suite.closed_log(), HasSubstr("批次结束"));
}

TEST_F(AppApi, LoginsAndTheSwitchAreSaved) {
  const auto saved = [&] { return SavedState(app.paths.state_file(), Clock()); };
  const auto log_in = [&](const std::string& until_logged) {
    EXPECT_EQ(post("/api/login"), R"({"ok": true, "message": "登录窗口已打开"})"_json);
    EXPECT_TRUE(test::eventually([&] { return suite.log().ends_with(until_logged); }));
    return saved().logged_in("worker-1");
  };
  EXPECT_EQ(post("/api/login", R"({"slot": "worker-4"})"_json), refusal("未知槽位"));
  EXPECT_TRUE(log_in("登录成功\n"));
  suite.host.on("login", R"({"exit": 3})"_json);
  EXPECT_TRUE(log_in("登录失败：宿主进程退出（退出码 3）。\n"));
  suite.host.on("login", R"({"reply": {"ok": true, "loggedIn": false}})"_json);
  EXPECT_FALSE(log_in("未登录\n"));

  post("/api/set_adapt", R"({"enabled": false})"_json);
  EXPECT_FALSE(saved().adapt_enabled());
  post("/api/set_adapt");
  EXPECT_TRUE(saved().adapt_enabled());
}

TEST_F(AppApi, ALoginIsRefusedWithoutAHostButNeverWaitsForABusyOne) {
  fs::permissions(app.paths.host_exe(), fs::perms::owner_read);
  EXPECT_EQ(post("/api/login")["ok"], false);
  remove_file(app.paths.host_exe());
  EXPECT_EQ(post("/api/login"), refusal("缺少 KavriHost.exe。"));

  const test::ScriptedHost host(app.paths.root);
  host.on("login worker-1", R"({"wait_for": "scanned"})"_json);
  EXPECT_EQ(post("/api/login")["ok"], true);
  ASSERT_TRUE(test::eventually([&] { return !host.commands().empty(); }));
  EXPECT_EQ(post("/api/login", R"({"slot": "worker-2"})"_json)["ok"], true);
  EXPECT_FALSE(app.state.logged_in("worker-1"));
  host.release("scanned");
  EXPECT_TRUE(test::eventually([&] { return app.state.logged_in("worker-2"); }));
}

TEST_F(AppApi, QuittingBreaksOffTheBatch) {
  runner = [](const Batch&) { this_task::sleep(Seconds(600)); };
  app.state.set_logged_in("worker-1", true);
  start("7000000001");
  EXPECT_EQ(post("/api/shutdown")["message"], "正在退出");
  ASSERT_TRUE(test::eventually([&] { return quit.load(); }));
  EXPECT_TRUE(path_exists(app.paths.instance_file()));
  app.do_shutdown();
  EXPECT_FALSE(path_exists(app.paths.instance_file()));
  EXPECT_THAT(suite.host.commands(), IsEmpty()) << "no host is started only to be ended";
}

}  // namespace
}  // namespace tesmar::fetch
