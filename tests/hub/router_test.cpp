/*
 * Exercises the HTTP layer of a running hub: framing, routing, body checks, error replies and
 * above all the decision who may reach a route. The fixture is itself a test hub and adds a few
 * small routes of its own before serving starts, so the tests can watch the frame without the
 * effects of real handlers. Requests go through a client that can set the sender address, the
 * headers or the raw bytes. Refusals are checked in the reply, in the log and in the state they
 * must leave untouched.
 */
#include "base/result.h"
#include "base/text.h"
#include "platform/system.h"
#include "support/test_hub.h"

namespace tesmar::hub {
namespace {

using testing::Pair;

struct Frame : testing::Test, test::TestHub {
  // The hook adds the routes before the hub starts serving, so they are present for the first
  // request and pass through the same checks as the real ones.
  Frame() : TestHub({.before_serving = [](Hub& it) { it.router.add(probe_routes()); }}) {}

  static Routes probe_routes() {
    // Shows how the frame read the field v, once as text and once as a number, so a test can check
    // the conversion from the reply.
    const auto echo = [](const Call& call) {
      return JsonObject{{"text", call.text("v")}, {"number", call.number("v")}};
    };
    return {{Method::post, "/echo", Access::local, echo},
            {Method::post, "/api/group/echo", Access::peers, echo},
            {Method::post, "/late", Access::local, [](const Call&) {
               // The follow-up step runs after the reply has gone out and throws, which is the
               // case where no error reply is possible any more.
               return Reply(JsonObject{{"ok", true}}).then([] { throw Error("Late", "too"); });
             }}};
  }
};

TEST_F(Frame, AJsonReplyHasExactlyItsHeaders) {
  // The request length counts bytes: the character takes three in UTF-8, which makes 11. For the
  // same reason the reply of 31 bytes is longer than its count of characters. The query does not
  // hinder the match with /echo.
  const std::string reply = client.exchange(
      "POST /echo?x=1 HTTP/1.1\r\nContent-Length: 11\r\n\r\n"
      R"({"v":"中"})");
  EXPECT_THAT(reply, StartsWith("HTTP/1.0 200 OK\r\nServer: TesmarHub/0.1\r\nDate: "));
  // Everything after the changing date is compared as one piece, so an additional or reordered
  // header fails too.
  EXPECT_EQ(after(reply, "GMT\r\n"),
            "Content-Type: application/json; charset=utf-8\r\nContent-Length: 31\r\n"
            "Cache-Control: no-store\r\nVary: Origin\r\n\r\n"
            R"({"text": "中", "number": null})");
}

TEST_F(Frame, OnlyExactPathsAndKnownMethodsAreRouted) {
  EXPECT_EQ(client.get("/api/stats?x=1").json()["schemaVersion"], 31);
  // A trailing slash, other letter case and a percent escape are not brought into line with the
  // registered path. The last path exists, but for POST alone, and a GET finds nothing there.
  for (const char* path : {"/api/stats/", "/API/STATS", "/api/%73tats", "/echo"}) {
    EXPECT_THAT(client.exchange(fmt::format("GET {} HTTP/1.0\r\n\r\n", path)),
                StartsWith("HTTP/1.0 404"));
  }
  EXPECT_EQ(client.post("/api/stats").json(), R"({"ok": false, "error": "not found"})"_json);
  EXPECT_THAT(client.exchange("PUT / HTTP/1.0\r\n\r\n"), StartsWith("HTTP/1.0 501"));
  // OPTIONS is answered for a path without a route as well, unlike GET and POST, because it does
  // not go through the route lookup.
  EXPECT_THAT(client.exchange("OPTIONS /any HTTP/1.0\r\n\r\n"), StartsWith("HTTP/1.0 204"));
}

TEST_F(Frame, AnUnusableBodyIsRefusedWhateverThePath) {
  // The limit is 8 << 20 = 8388608 bytes. The two braces and 8388606 spaces reach it exactly and
  // are accepted, while the one further space added below is too much.
  const std::string largest = "{}" + std::string((8 << 20) - 2, ' ');
  EXPECT_EQ(client.post_bytes("/echo", largest).status, 200);
  for (const std::string& body :
       std::vector<std::string>{"", "null", "{", "\"\xff\"", largest + " "}) {
    // The path has no route, yet the answer is 400 and not 404, so the body is judged before the
    // route is looked up.
    EXPECT_EQ(client.post_bytes("/nowhere", body).status, 400);
  }
  // Covers a length that is no number, negative, empty, larger than the two bytes sent, and too
  // large for 64 bits. The doubled braces are fmt's way to write the literal body {}.
  for (const char* length : {"abc", "-5", "", "99", "99999999999999999999"}) {
    EXPECT_THAT(client.exchange(
                    fmt::format("POST /echo HTTP/1.0\r\nContent-Length: {}\r\n\r\n{{}}", length)),
                testing::AllOf(StartsWith("HTTP/1.0 400"), HasSubstr("无效请求体")))
        << length;
  }
}

// Someone who looks for a lost page learns from the log what came and why it was not read.
TEST_F(Frame, ARefusedBodyLeavesALine) {
  // The sizes in the lines are bytes received: 2 + 8388608 = 8388610 for the first body, and 3 for
  // the one whose single byte between the quotes is not valid UTF-8.
  const std::pair<std::string, std::string> cases[] = {
      {"{}" + std::string(8 << 20, ' '),
       "拒收 /ingest 的请求体：8388610 字节，超过上限 8388608 字节"},
      {"", "拒收 /ingest 的请求体：空"},
      {"null", "拒收 /ingest 的请求体：JSON null"},
      {"{\"a\": [1", "拒收 /ingest 的请求体：8 字节，不是有效的 JSON（JSONDecodeError: "},
      {"\"\xff\"", "拒收 /ingest 的请求体：3 字节，不是有效的 JSON（JSONDecodeError: "}};
  for (const auto& [body, line] : cases) {
    // The caller gets the same short message for every reason, and the details go to the log
    // alone. The logged path has lost its query.
    EXPECT_EQ(client.post_bytes("/ingest?x=1", body).json(), json_error("无效请求体"));
    EXPECT_THAT(log(), HasSubstr(line));
  }
  EXPECT_THAT(client.exchange("POST /nowhere HTTP/1.0\r\nContent-Length: 99\r\n\r\n{}"),
              StartsWith("HTTP/1.0 400"));
  EXPECT_THAT(log(), HasSubstr("拒收 /nowhere 的请求体：只收到 2 / 99 字节，连接已断开"));
  // Chunked bodies are not decoded. Even a well-formed one is refused, since it comes without a
  // Content-Length.
  EXPECT_THAT(client.exchange("POST /ingest HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                              "2\r\n{}\r\n0\r\n\r\n"),
              StartsWith("HTTP/1.0 400"));
  EXPECT_THAT(log(), HasSubstr("拒收 /ingest 的请求体：分块传输，未给出 Content-Length"));
}

TEST_F(Frame, NumbersAreRoundedAndNeverInfinite) {
  // Numeric text is read as a number and rounded to six decimals, so 1.23456789 becomes 1.234568.
  // True counts as 1, and text that gives no finite number reads as null instead of failing the
  // request.
  const std::pair<Json, Json> cases[] = {
      {"1.23456789", 1.234568}, {true, 1.0}, {"inf", nullptr}, {"nan", nullptr}, {"abc", nullptr}};
  for (const auto& [given, read] : cases) {
    EXPECT_EQ(client.post("/echo", JsonObject{{"v", given}}).json()["number"], read) << given;
  }
}

TEST_F(Frame, AFailureIsLoggedAndAnsweredOnlyWhileNoReplyHasGone) {
  // An array is valid JSON and passes the body check. It fails only when the handler asks for a
  // field, hence 500 and not 400.
  const test::Answer failed = client.post("/echo?q=1", "[]"_json);
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.json()["error"], "TypeError: expected an object, got a list");
  EXPECT_THAT(log(), HasSubstr("[2025-03-10 12:00:00] 处理 /echo 失败：TypeError: expected"));

  // The client sees the complete reply and nothing of the failure that follows it.
  EXPECT_EQ(client.from("127.0.0.1", "/late", JsonObject()).body, R"({"ok": true})");
  // The failing step runs after the reply, so its log line may not be there yet when the client
  // has its answer.
  EXPECT_TRUE(test::eventually([&] { return contains(log(), "处理 /late 失败：Late: too"); }));
}

TEST_F(Frame, OtherMachinesReachOnlyTheRoutesOpenedToThem) {
  // A different loopback address stands in for another machine, so no second computer is needed.
  const test::Answer refused = client.from("127.0.0.2", "/echo", JsonObject());
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.json(), R"({"ok": false, "error": "仅限本机调用"})"_json);
  EXPECT_EQ(client.from("127.0.0.2", "/api/stats").status, 403);
  EXPECT_EQ(client.from("127.0.0.2", "/api/group/echo", JsonObject()).status, 200);

  // This hub serves on the very address the request comes from, so the same sender that was
  // refused above now counts as local.
  const test::TestHub on_lan({.options = [](HubOptions& options) { options.host = "127.0.0.2"; }});
  EXPECT_EQ(on_lan.client.from("127.0.0.2", "/api/stats").status, 200) << "its own address";
}

// A browser names the page that sends a request; programs such as peers and the shell name none.
TEST_F(Frame, OnlyProgramsAndTrustedPagesReachAnyRoute) {
  // The port is the one this test hub really uses, since a page's origin includes it.
  const std::string own = fmt::format("http://localhost:{}", hub.port());
  // An origin must match as a whole. A longer port, an added domain suffix or http in place of
  // https makes it a different one. The empty entry stands for a program that sends no origin.
  const std::pair<std::string, bool> origins[] = {
      {"", true},
      {own, true},
      {fmt::format("http://127.0.0.1:{}", hub.port()), true},
      {fmt::format("http://{}:{}", host_name(), hub.port()), true},
      {"https://compass.jinritemai.com", true},
      {"https://qianchuan.jinritemai.com", true},
      {"chrome-extension://abcdefghijklmnopabcdefghijklmnop", true},
      {"https://evil.example", false},
      {"null", false},
      {own + "0", false},
      {own + ".evil.example", false},
      {"http://compass.jinritemai.com", false},
      {"https://compass.jinritemai.com.evil.example", false},
  };
  // What the browser hook and the selection bar call, a write, a read and group routes.
  const std::pair<const char*, const char*> routes[] = {
      {"POST", "/ingest"},   {"POST", "/api/lidobs"},     {"POST", "/api/check"},
      {"POST", "/api/note"}, {"OPTIONS", "/api/pending"}, {"POST", "/echo"},
      {"GET", "/api/stats"}, {"POST", "/api/group/echo"}, {"POST", "/api/config/push"},
  };
  // All 13 origins are tried on all 9 routes, because the check must not depend on the path, the
  // method or whether a route is open to peers.
  for (const auto& [origin, trusted] : origins) {
    for (const auto& [method, path] : routes) {
      const test::Answer answer = client.from_page(origin, method, path);
      const std::string* allowed = find_header(answer.headers, "Access-Control-Allow-Origin");
      const std::string context = fmt::format("{} {} from {}", method, path, origin);
      if (!trusted) {
        EXPECT_EQ(answer.status, 403) << context;
        EXPECT_EQ(answer.json(), R"({"ok": false, "error": "仅限本机调用"})"_json) << context;
        // Without this header the browser keeps the reply from the page that asked.
        EXPECT_EQ(allowed, nullptr) << context;
        continue;
      }
      // Only a 403 is ruled out here, because these bare requests may still fail for reasons of
      // their own once they are past the check.
      EXPECT_NE(answer.status, 403) << context;
      EXPECT_EQ(header_value(answer.headers, "Vary"), "Origin") << context;
      // The header repeats the one origin that asked and is not a wildcard, which is why Vary must
      // name Origin. For a program the header is absent and reads as empty here.
      EXPECT_EQ(allowed ? *allowed : "", origin) << context;
    }
  }
}

TEST_F(Frame, APreflightAnswersTheTrustedPageThatAsked) {
  const auto preflight = [&](const std::string& origin) {
    return client.send("OPTIONS", "/ingest",
                       {{"Origin", origin}, {"Access-Control-Request-Method", "POST"}});
  };
  const test::Answer trusted = preflight("https://compass.jinritemai.com");
  EXPECT_EQ(trusted.status, 204);
  // The first two headers are skipped because the date varies. The rest is compared in full and in
  // order.
  EXPECT_THAT(
      std::vector(trusted.headers.begin() + 2, trusted.headers.end()),  // Server, Date
      ElementsAre(Pair("Access-Control-Allow-Methods", "GET, POST, OPTIONS"),
                  Pair("Access-Control-Allow-Headers", "Content-Type"), Pair("Content-Length", "0"),
                  Pair("Access-Control-Allow-Origin", "https://compass.jinritemai.com"),
                  Pair("Vary", "Origin")));
  const test::Answer refused = preflight("https://evil.example");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(find_header(refused.headers, "Access-Control-Allow-Methods"), nullptr);
}

// A page whose own name its server rebinds to 127.0.0.1 shows only by the Host that it sends.
TEST_F(Frame, ARequestMustNameThisMachine) {
  const std::string port = std::to_string(hub.port());
  const auto own_page = [](const std::string& host) { return "http://" + host + "/qc"; };
  // Letter case, a final dot and a missing port do not matter, and any 127.x.x.x address will do.
  // A name that merely begins like a local one is refused, and a Referer that agrees with a wrong
  // Host does not help. An empty Host is refused too, although leaving the header out is allowed,
  // as the last check shows.
  const std::tuple<std::string, std::string, int> hosts[] = {
      // Host, Referer, status
      {"localhost:" + port, "", 200},
      {"LOCALHOST.", "", 200},
      {"127.0.0.1:" + port, "", 200},
      {"127.0.0.9", "", 200},
      {local_ip() + ":" + port, own_page(local_ip() + ":" + port), 200},
      {host_name() + ":" + port, own_page(host_name() + ":" + port), 200},
      {"evil.example:" + port, "", 403},
      {"evil.example:" + port, own_page("evil.example:" + port), 403},
      {"localhost.evil.example:" + port, "", 403},
      {"127.0.0.1.evil.example:" + port, "", 403},
      {"127.evil.example", "", 403},
      {"0.0.0.0:" + port, "", 403},
      {"", "", 403},
  };
  for (const auto& [host, referer, status] : hosts) {
    Headers headers{{"Host", host}};
    if (!referer.empty()) headers.emplace_back("Referer", referer);
    const test::Answer answer = client.send("GET", "/api/stats", headers);
    EXPECT_EQ(answer.status, status) << host;
    if (status == 403) {
      EXPECT_EQ(answer.json()["error"], "仅限本机调用") << host;
    }
  }
  EXPECT_EQ(client.send("GET", "/api/stats", {}).status, 200) << "a program may send no Host";
}

// What another site may embed or link to: pages, pictures, assets and the video stream.
TEST_F(Frame, AnotherSiteReachesTheApiAndIngestOnlyAsATrustedPage) {
  // A 404 means that the request got past the check and found no such file or video on this bare
  // hub. The /echo route passes because it lies neither under /api/ nor at /ingest.
  const std::tuple<const char*, const char*, int> cases[] = {
      {"GET", "/api/refex/pending?productId=1", 403},
      {"GET", "/api/stats", 403},
      {"POST", "/ingest", 403},
      {"POST", "/echo", 200},
      {"GET", "/api/video/stream?vid=1", 404},
      {"GET", "/", 404},
      {"GET", "/files/products/1.jpg", 404},
      {"GET", "/assets/a.css", 404},
  };
  for (const auto& [method, path, status] : cases) {
    // Even same-site is treated as foreign: another service on the same site is not one of the
    // hub's own pages.
    const Headers headers{{"Sec-Fetch-Site", "same-site"}};
    EXPECT_EQ(client.send(method, path, headers, method == std::string("POST") ? "{}" : "").status,
              status)
        << path;
  }
}

// Chromium names the site that asked only to names that it trusts. By the host name, a picture
// or a link of another site sends neither Origin nor Sec-Fetch-Site, and the hub's own pages the
// Referer of their own origin.
TEST_F(Frame, ByTheHostNameOnlyTheHubsOwnPagesReachALocalRoute) {
  const std::string by_name = fmt::format("{}:{}", host_name(), hub.port());
  const std::string own = "http://" + by_name;
  const std::tuple<const char*, const char*, std::string, std::string, int> cases[] = {
      // method, path, Host, Referer, status
      {"GET", "/api/refex/pending?productId=7001&win=7", by_name, "", 403},
      {"GET", "/api/pool/list", by_name, "", 403},
      {"GET", "/api/pool/list", by_name, "http://evil.example/", 403},
      {"GET", "/api/pool/list", by_name, "http://127.0.0.1:8901/", 403},
      {"POST", "/api/check", by_name, "", 403},
      {"GET", "/api/refex/pending?productId=7002&win=7", by_name, own + "/qc", 200},
      {"GET", "/api/pool/list", by_name, own + "/", 200},
      {"POST", "/api/group/echo", by_name, "", 200},
      {"GET", "/api/video/stream?vid=1", by_name, "", 404},
      {"GET", "/files/products/1.jpg", by_name, "", 404},
      {"GET", "/", by_name, "", 404},
      {"GET", "/api/refex/pending?productId=7003&win=7", "127.0.0.1:" + std::to_string(hub.port()),
       "", 200},
      {"GET", "/api/pool/list", "localhost", "", 200},
      {"GET", "/api/pool/list", "localhost", "http://evil.example/", 403},
  };
  for (const auto& [method, path, host, referer, status] : cases) {
    Headers headers{{"Host", host}};
    if (!referer.empty()) headers.emplace_back("Referer", referer);
    const bool posts = method == std::string("POST");
    const test::Answer answer = client.send(method, path, headers, posts ? "{}" : "");
    EXPECT_EQ(answer.status, status) << method << " " << path << " " << host << " " << referer;
    if (status == 403) {
      EXPECT_EQ(answer.json()["error"], "仅限本机调用") << path;
    }
  }
  // A status of 403 would not show whether the handler ran before the refusal. The log does, and
  // the two allowed lookups prove that it would have recorded this one.
  EXPECT_THAT(log(), Not(HasSubstr("pid=7001"))) << "no lookup by another site's picture";
  EXPECT_THAT(log(), HasSubstr("pid=7002"));
  EXPECT_THAT(log(), HasSubstr("pid=7003"));
}

TEST_F(Frame, ARefusedPageChangesNothing) {
  // Gives the requests below something to damage: a product in staging, which clearing or ignoring
  // would change.
  test::run_sql(hub.db, R"(
      INSERT INTO products(product_id, title, batch_date, created_at, updated_at)
      VALUES ('100001', '水杯', '2025-03-10', '2025-03-10 09:00:00', '2025-03-10 09:00:00'))");
  const fs::path folder = root / "chosen";
  // Each request would leave a trace of its own if it were carried out, and the checks at the end
  // look for these traces.
  const std::pair<const char*, Json> posts[] = {
      {"/api/staging/clear", JsonObject()},
      {"/api/ignore", JsonObject{{"productId", "100001"}, {"reason", "贵"}}},
      {"/api/kavri/root", JsonObject{{"root", folder.string()}, {"prompted", 1}}},
      {"/ingest", JsonObject{{"url", "https://compass.jinritemai.com/x"}, {"body", JsonObject()}}},
  };
  // Browsers send text/plain across origins without a preflight, so the hub has to refuse the
  // request itself and cannot rely on an OPTIONS exchange before it.
  const Headers evil{{"Origin", "https://evil.example"}, {"Content-Type", "text/plain"}};
  const Headers rebound{{"Host", "evil.example"}, {"Content-Type", "text/plain"}};
  const Headers other_site{{"Sec-Fetch-Site", "cross-site"}, {"Content-Type", "text/plain"}};
  // The host name is a valid one for this machine, but without a Referer it is not enough for a
  // local route.
  const Headers by_name{{"Host", fmt::format("{}:{}", host_name(), hub.port())},
                        {"Content-Type", "text/plain"}};
  const Headers foreign{{"Referer", "http://evil.example/"}, {"Content-Type", "text/plain"}};
  // Four requests under five sets of headers make twenty refusals, one set for each way of
  // recognising a foreign page.
  for (const auto& [path, body] : posts) {
    for (const Headers& headers : {evil, rebound, other_site, by_name, foreign}) {
      EXPECT_EQ(client.send("POST", path, headers, dump_json(body)).status, 403) << path;
    }
  }
  EXPECT_EQ(test::select(hub.db, "SELECT status FROM products"), R"([["staging"]])"_json);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(client.get("/api/kavri/root").json()["root"], "");
  // An accepted ingest would be kept in the raw log of the day. The date in the file name is that
  // of the test clock.
  EXPECT_FALSE(fs::exists(root / "logs/raw/raw-20250310.jsonl.gz"));
}

}  // namespace
}  // namespace tesmar::hub
