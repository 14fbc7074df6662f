#include "base/text.h"
#include "support/test_hub.h"

namespace tesmar::hub {
namespace {

struct Frame : testing::Test, test::TestHub {
  Frame() : TestHub({.before_serving = [](Hub& it) { it.router.add(probe_routes()); }}) {}

  static Routes probe_routes() {
    const auto echo = [](const Call& call) {
      return JsonObject{{"text", call.text("v")}, {"number", call.number("v")}};
    };
    return {{Method::post, "/echo", Access::local, echo},
            {Method::post, "/api/group/echo", Access::peers, echo},
            {Method::post, "/late", Access::local, [](const Call&) {
               return Reply(JsonObject{{"ok", true}}).then([] { throw Error("Late", "too"); });
             }}};
  }
};

TEST_F(Frame, AJsonReplyHasExactlyItsHeaders) {
  const std::string reply = client.exchange(
      "POST /echo?x=1 HTTP/1.1\r\nContent-Length: 11\r\n\r\n"
      R"({"v":"中"})");
  EXPECT_THAT(reply, StartsWith("HTTP/1.0 200 OK\r\nServer: TesmarHub/0.1\r\nDate: "));
  EXPECT_EQ(after(reply, "GMT\r\n"),
            "Content-Type: application/json; charset=utf-8\r\nContent-Length: 31\r\n"
            "Cache-Control: no-store\r\nAccess-Control-Allow-Origin: *\r\n\r\n"
            R"({"text": "中", "number": null})");
}

TEST_F(Frame, OnlyExactPathsAndKnownMethodsAreRouted) {
  EXPECT_EQ(client.get("/api/stats?x=1").json()["schemaVersion"], 32);
  for (const char* path : {"/api/stats/", "/API/STATS", "/api/%73tats", "/echo"}) {
    EXPECT_THAT(client.exchange(fmt::format("GET {} HTTP/1.0\r\n\r\n", path)),
                StartsWith("HTTP/1.0 404"));
  }
  EXPECT_EQ(client.post("/api/stats").json(), R"({"ok": false, "error": "not found"})"_json);
  EXPECT_THAT(client.exchange("PUT / HTTP/1.0\r\n\r\n"), StartsWith("HTTP/1.0 501"));
  EXPECT_THAT(client.exchange("OPTIONS /any HTTP/1.0\r\n\r\n"), StartsWith("HTTP/1.0 204"));
}

TEST_F(Frame, AnUnusableBodyIsRefusedWhateverThePath) {
  const std::string largest = "{}" + std::string((8 << 20) - 2, ' ');
  EXPECT_EQ(client.post_bytes("/echo", largest).status, 200);
  for (const std::string& body :
       std::vector<std::string>{"", "null", "{", "\"\xff\"", largest + " "}) {
    EXPECT_EQ(client.post_bytes("/nowhere", body).status, 400);
  }
  for (const char* length : {"abc", "-5", "", "99", "99999999999999999999"}) {
    EXPECT_THAT(client.exchange(
                    fmt::format("POST /echo HTTP/1.0\r\nContent-Length: {}\r\n\r\n{{}}", length)),
                testing::AllOf(StartsWith("HTTP/1.0 400"), HasSubstr("无效请求体")))
        << length;
  }
}

TEST_F(Frame, NumbersAreRoundedAndNeverInfinite) {
  const std::pair<Json, Json> cases[] = {
      {"1.23456789", 1.234568}, {true, 1.0}, {"inf", nullptr}, {"nan", nullptr}, {"abc", nullptr}};
  for (const auto& [given, read] : cases) {
    EXPECT_EQ(client.post("/echo", JsonObject{{"v", given}}).json()["number"], read) << given;
  }
}

TEST_F(Frame, AFailureIsLoggedAndAnsweredOnlyWhileNoReplyHasGone) {
  const test::Answer failed = client.post("/echo?q=1", "[]"_json);
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.json()["error"], "TypeError: expected an object, got a list");
  EXPECT_THAT(log(), HasSubstr("[2025-03-10 12:00:00] 处理 /echo 失败：TypeError: expected"));

  EXPECT_EQ(client.from("127.0.0.1", "/late", JsonObject()).body, R"({"ok": true})");
  EXPECT_TRUE(test::eventually([&] { return contains(log(), "处理 /late 失败：Late: too"); }));
}

TEST_F(Frame, OtherMachinesReachOnlyTheRoutesOpenedToThem) {
  const test::Answer refused = client.from("127.0.0.2", "/echo", JsonObject());
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.json(), R"({"ok": false, "error": "仅限本机调用"})"_json);
  EXPECT_EQ(client.from("127.0.0.2", "/api/stats").status, 403);
  EXPECT_EQ(client.from("127.0.0.2", "/api/group/echo", JsonObject()).status, 200);

  const test::TestHub on_lan({.options = [](HubOptions& options) { options.host = "127.0.0.2"; }});
  EXPECT_EQ(on_lan.client.from("127.0.0.2", "/api/stats").status, 200) << "its own address";
}

TEST_F(Frame, ForeignPagesCannotPostToGroupUpdateOrConfigRoutes) {
  const auto status = [&](const char* path, const std::string& origin) {
    return client.post(path, JsonObject(), {{"Origin", origin}}).status;
  };
  const std::string own = fmt::format("http://localhost:{}", hub.port());
  EXPECT_EQ(status("/api/group/echo", own), 200);
  EXPECT_EQ(status("/echo", "https://evil.example"), 200);
  for (const char* path : {"/api/group/echo", "/api/update/fetch", "/api/config/push"}) {
    for (const std::string& origin : {own + "0", own + ".evil.example", std::string("null")}) {
      EXPECT_EQ(status(path, origin), 403) << path << " from " << origin;
    }
  }
}

}  // namespace
}  // namespace tesmar::hub
