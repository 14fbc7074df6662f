/*
 * Tests the HTTP client and server against each other over real sockets: large bodies in both
 * directions, clients that stall, restarting on a port in use, and the name given to each kind of
 * failure. Most servers here answer with echo, which sends the request's body back, so what a
 * client receives can be compared with what it sent.
 */
#include "base/text.h"
#include "support/basics.h"
#include "support/web.h"

namespace tesmar {
namespace {

using test::failure_of;
using test::text_response;

Response echo(Request& request) {
  std::string body;
  request.read_body([&](std::string_view piece) { body += piece; });
  return text_response(std::move(body));
}

TEST(Http, LargeBodiesStreamBothWays) {
  const test::TempDir folder;
  const test::FakeServer server(echo);
  // Comes to 3,000,004 bytes; the zero byte near the end would cut the body short wherever it was
  // handled as a C string.
  const std::string bytes = std::string(3'000'000, 'x') + '\0' + "end";
  std::string received;
  const HttpReply reply = http_request({.url = server.url(),
                                        .body_file = folder.write("upload", bytes),
                                        .on_data = [&](std::string_view piece) {
                                          received += piece;
                                          return true;
                                        }});
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(received == bytes);
}

TEST(HttpServer, StalledClientsHoldUpNobodyAndAreDropped) {
  const HttpServer server({.patience = Seconds(1), .handler = echo});
  const Endpoint where{"127.0.0.1", server.port()};
  std::vector<Socket> stalled;
  for (int i = 0; i < 300; ++i) {
    stalled.push_back(Socket::connect(where, Seconds(30)));
    // Odd clients stop in the middle of the request line; even ones promise 9 bytes of body and
    // send 1. So the server is left waiting in both phases of reading.
    stalled.back().write(i % 2 ? "GET / HT" : "POST / HTTP/1.0\r\nContent-Length: 9\r\n\r\n{");
  }
  EXPECT_EQ(test::Client(where).post_bytes("/", "alive").body, "alive");
  char byte = 0;
  // A read of 0 bytes means that the server has closed the connection, with no reply sent before.
  for (Socket& socket : stalled) EXPECT_EQ(socket.read_some(&byte, 1), 0);
}

TEST(HttpServer, RestartsAtOnceButNeverSharesItsPort) {
  std::optional<HttpServer> server(HttpServer::Options{.handler = echo});
  const HttpServer::Options same{.where = {"127.0.0.1", server->port()}, .handler = echo};
  test::Client(same.where).get("/");
  EXPECT_THROW(HttpServer{same}, std::system_error);
  const Socket idle = Socket::connect(same.where, Seconds(1));
  // emplace destroys the old server before it builds the new one, so the port is released first.
  // The idle client is still connected at that moment and must not keep the port from being bound
  // again.
  EXPECT_NO_THROW(server.emplace(same));
}

TEST(HttpClient, NamesEachWayOfFailing) {
  const test::FakeServer server([](Request& request) -> Response {
    if (request.path() == "/slow") this_task::sleep(Seconds(60));
    if (request.path() == "/file") return {302, {{"Location", "file:///etc/passwd"}}};
    // Promises 10 bytes and sends 5. With max_body at 4 the same reply fails as a ValueError
    // instead, so the limit is reported ahead of the missing bytes.
    return {.headers = {{"Content-Length", "10"}}, .body = "short"};
  });
  const std::pair<HttpCall, const char*> cases[] = {
      {{.url = server.url("/slow"), .timeout = Seconds(0.05)}, "TimeoutError"},
      {{.url = server.url("/slow"), .cancelled = [] { return true; }}, "Cancelled"},
      {{.url = server.url("/cut")}, "IncompleteRead"},
      {{.url = server.url("/cut"), .max_body = 4}, "ValueError"},
      {{.url = server.url("/file"), .follow_redirects = true}, "ConnectionError"},
      {{.url = server.url(), .headers = {{"Cookie", "a\r\nHost: b"}}}, "ValueError"},
      {{.url = "file:///etc/passwd"}, "ValueError"},
      {{.url = fmt::format("http://127.0.0.1:{}", test::closed_port())}, "ConnectionError"}};
  for (const auto& entry : cases) {
    EXPECT_THAT(failure_of([&] { http_request(entry.first); }), StartsWith(entry.second))
        << entry.first.url;
  }
}

TEST(HttpClient, ReadsAnAddressAsItWouldFetchIt) {
  // What stands before the @ is user information, so the request would go to the host after it,
  // here in lower case.
  EXPECT_EQ(parse_request_url("https://good.example@EVIL.example/x")->host, "evil.example");
  EXPECT_EQ(parse_request_url("../b?c", "https://h.example/a/a")->url, "https://h.example/b?c");
}

}  // namespace
}  // namespace tesmar
