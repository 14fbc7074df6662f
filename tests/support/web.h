// Both ends of HTTP on loopback.
#pragma once

#include <functional>
#include <string>

#include "platform/http_client.h"
#include "platform/http_server.h"
#include "platform/socket.h"

namespace tesmar::test {

Response text_response(std::string body, int status = 200);
Response json_response(const Json& body, int status = 200);

// Stands in for a service outside the suite, on a free port.
class FakeServer {
 public:
  explicit FakeServer(std::function<Response(Request&)> handler)
      : server_({.name = "fake", .handler = std::move(handler)}) {}

  int port() const { return server_.port(); }
  std::string url(std::string_view path = "") const;

 private:
  HttpServer server_;
};

struct Answer : HttpReply {
  Json json() const { return parse_json(body); }
};

// Calls a server under test.
// All that the other side sends until it closes.
std::string read_to_end(Socket& socket);

class Client {
 public:
  explicit Client(Endpoint server) : server_(std::move(server)) {}

  std::string url(std::string_view path) const;
  Answer get(std::string_view path, Headers headers = {}) const;
  Answer post(std::string_view path, const Json& body = JsonObject(), Headers headers = {}) const;
  Answer post_bytes(std::string_view path, std::string bytes, Headers headers = {}) const;

  // For a request that is sent in parts.
  Socket connect(const std::string& from = "127.0.0.1") const;
  // Sends the bytes as they are, from the given loopback address, and returns all that comes back.
  std::string exchange(std::string_view bytes, const std::string& from = "127.0.0.1") const;
  // A GET, or with a body a POST, from another machine: an address such as 127.0.0.2.
  Answer from(const std::string& address, std::string_view path, const Json& body = {}) const;
  // Exactly these headers, and a Content-Length when there is a body.
  Answer send(std::string_view method, std::string_view path, const Headers& headers,
              std::string_view body = "", const std::string& from = "127.0.0.1") const;
  // As a browser sends it from a page of `origin` ("" for a program), without asking first: a POST
  // has the body as text/plain.
  Answer from_page(const std::string& origin, std::string_view method, std::string_view path,
                   std::string_view body = "{}") const;

 private:
  Endpoint server_;
};

// A loopback port that nothing listens on.
int closed_port();

}  // namespace tesmar::test
