#include <future>

#include "fetch/fail.h"
#include "fetch/host/health_gate.h"
#include "platform/process_table.h"
#include "support/test_app.h"

namespace tesmar::fetch {
namespace {

struct Bridge : testing::Test, test::TestApp {
  // The reply's `error`, or the code of the failure.
  std::string resolve(const std::string& work_id) {
    try {
      return app.host.resolve("worker-1", work_id)["error"].as_text();
    } catch (const Fail& failure) {
      return std::string(failure.code());
    }
  }
  void await_commands(size_t count) {
    EXPECT_TRUE(test::eventually([&] { return host.commands().size() >= count; }));
  }
  static bool ends(const Json& pid) {
    return test::eventually([&] { return !find_process(static_cast<int>(pid.as_int())); });
  }
};

TEST_F(Bridge, OneHostAnswersUntilItEndsAndThenAnother) {
  host.on("resolve 1", R"({"chatter": ["", "loading", "[1]"], "reply": {"error": "one"}})"_json);
  host.on("resolve 2", R"({"helper": true, "exit": 3})"_json);
  EXPECT_EQ(resolve("1"), "one");
  EXPECT_EQ(resolve("2"), "HOST_DEAD") << "although its helper holds the pipe open";
  EXPECT_EQ(resolve("1"), "one");

  const JsonArray sent = host.commands();
  kill_process(static_cast<int>(sent.at(1)["helper"].as_int()));
  EXPECT_THAT(dump_json(sent.at(0)),
              StartsWith(R"({"cmd": "resolve", "slot": "worker-1", "workId": "1", )"));
  EXPECT_EQ(sent.at(0)["pid"], sent.at(1)["pid"]);

  app.host.shutdown();
  remove_file(app.paths.host_exe());
  EXPECT_EQ(resolve("1"), "NO_HOST");
}

TEST_F(Bridge, ALateReplyNeverAnswersTheNextCommand) {
  host.on("resolve 1", R"({"helper": true, "wait_for": "a", "reply": {"error": "late"}})"_json);
  app.board.claim();
  auto waiting = std::async([&] { return resolve("1"); });
  await_commands(1);
  app.board.request_stop();
  EXPECT_EQ(waiting.get(), "STOPPED");
  app.board.release();
  host.release("a");
  EXPECT_EQ(resolve("2"), "no such work");
  EXPECT_TRUE(ends(host.commands().at(0)["helper"]));

  host.on("resolve 1", R"({"wait_for": "b", "reply": {"error": "late"}})"_json);
  apply_script(R"({"transport": {"timeouts": {"host": 1}}})"_json);
  EXPECT_EQ(resolve("1"), "HOST_TIMEOUT");
  apply_script(JsonObject());
  host.release("b");
  EXPECT_EQ(resolve("2"), "no such work");
}

TEST_F(Bridge, StoppingABatchThatWaitsBehindALoginSparesTheLogin) {
  host.on("login", R"({"wait_for": "scanned"})"_json);
  auto login = std::async([&] { return app.host.login("worker-2"); });
  await_commands(1);
  app.board.claim();
  auto waiting = std::async([&] { return resolve("1"); });
  EXPECT_EQ(waiting.wait_for(Seconds(0.1)), std::future_status::timeout);
  app.board.request_stop();
  EXPECT_EQ(waiting.get(), "STOPPED");
  host.release("scanned");
  EXPECT_TRUE(login.get());
  EXPECT_EQ(host.commands().size(), 1);
}

TEST_F(Bridge, CookiesAreCachedForEachSlotAndNeverShown) {
  const auto header = [&](bool force = false) {
    return app.host.get_cookie_header("worker-1", force);
  };
  host.on("cookies worker-1", R"({"chatter": ["secret"], "reply": {"ok": true, "cookies": [
      {"name": "a", "value": "secret"}, {"name": "b", "value": ""}, 5, {"name": "c", "value": 1}]}})"_json);
  EXPECT_EQ(header(), "a=secret; c=1");
  EXPECT_EQ(app.host.get_cookie_header("worker-2"), "sessionid=secret-session");

  host.on("cookies worker-1", R"({"reply": {"ok": false}})"_json);
  time.advance(599);
  EXPECT_EQ(header(), "a=secret; c=1");
  EXPECT_EQ(header(true), "");
  time.advance(1);
  EXPECT_EQ(header(), "");

  host.on("cookies worker-1", JsonObject());
  EXPECT_TRUE(has_login(header()));
  app.host.login("worker-1");
  host.on("cookies worker-1", R"({"exit": 1})"_json);
  EXPECT_EQ(header(), "") << "a login drops what was cached";

  EXPECT_THAT(log(), HasSubstr("槽位 worker-1 Cookie 已导出（2 条，匿名）\n"
                               "槽位 worker-2 Cookie 已导出（1 条，含登录态）"));
  EXPECT_THAT(log(), HasSubstr("Cookie 导出失败: Fail: 宿主进程退出（退出码 1）。"));
  EXPECT_THAT(dump_json(state()), Not(HasSubstr("secret")));
}

TEST_F(Bridge, TheGateKeepsAGoodHostAndPutsItBackInPlaceOfABadOne) {
  const Paths& paths = app.paths;
  const std::string good = read_file(paths.host_exe());
  run_health_gate(paths, app.log, time.clock(), Seconds(60));
  EXPECT_EQ(read_file(paths.good_exe()), good);
  EXPECT_EQ(read_json_object(paths.gate_file())["passedAt"], "2025-03-10 12:00:00");

  for (const char* bad : {"no program", "#!/bin/sh\nexit 1", "#!/bin/sh\nexec sleep 60"}) {
    write_atomically(paths.host_exe(), bad);
    run_health_gate(paths, app.log, time.clock(), Seconds(0.1));
    EXPECT_EQ(read_file(paths.bad_exe()), bad);
    EXPECT_EQ(read_file(paths.host_exe()), good);
  }
  EXPECT_EQ(resolve("1"), "no such work");

  remove_file(paths.good_exe());
  write_atomically(paths.host_exe(), "no program");
  run_health_gate(paths, app.log, time.clock());
  EXPECT_FALSE(path_exists(paths.host_exe()) || path_exists(paths.good_exe()));
}

}  // namespace
}  // namespace tesmar::fetch
