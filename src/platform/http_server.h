#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/files.h"
#include "base/json.h"
#include "base/url.h"
#include "platform/http.h"
#include "platform/origin_rule.h"
#include "platform/socket.h"
#include "platform/tasks.h"

namespace tesmar {

// Why a body gave no JSON.
struct BodyFault {
  enum class Kind { empty, chunked, too_large, cut_short, not_json };
  Kind kind = Kind::empty;
  int64_t received = 0;  // of the length that the head announced
  std::string error;     // the parser's, for a body that is no JSON
};

// A request whose head has arrived. The body is read only when the handler asks for it.
class Request {
 public:
  std::string method;
  std::string target;  // as sent: not decoded, with the query
  Headers headers;
  int64_t content_length = 0;
  bool chunked = false;  // a body of no announced length, which is not read

  explicit Request(Socket& socket) : socket_(socket) {}

  std::string_view path() const;
  Query query() const;
  const Endpoint& peer() const { return socket_.peer(); }
  const Endpoint& local() const { return socket_.local(); }

  // Hands over the body piece by piece. Throws PeerGone when it is cut short or stalls.
  void read_body(const std::function<void(std::string_view)>& take);
  // Nothing when the body is empty, chunked or longer than `limit` (it then stays unread), cut or
  // no JSON; `fault` then says which.
  std::optional<Json> read_json(int64_t limit, BodyFault* fault = nullptr);

 private:
  friend class HttpServer;
  // False when the head is no HTTP, which includes a Content-Length that is no whole number.
  bool read_head();

  Socket& socket_;
  std::string early_body_;  // what arrived together with the head
  int64_t body_read_ = 0;
};

struct Response {
  struct FilePart {
    File file;
    int64_t offset = 0;
    int64_t length = 0;
  };

  int status = 200;
  // Sent as given, after Server and Date; Content-Length is the handler's job. An HTML page gets
  // the headers that forbid framing it.
  Headers headers;
  std::string body;
  std::optional<FilePart> file;
  // Readable by the pages of other origins that the server's rule trusts: the server adds the
  // CORS headers for the page that asked.
  bool cross_origin = false;
  // Runs on the request's thread once the client has its reply, or has gone.
  std::function<void()> afterwards;
};

// HTTP/1.0: one request on each connection, and a thread for each. Serves from construction to
// destruction, which lets running handlers finish but waits for no client.
class HttpServer {
 public:
  struct Options {
    Endpoint where{"127.0.0.1", 0};
    std::string name;      // the Server header
    Seconds patience{30};  // for the whole head, and for each later wait for the client
    std::function<Response(Request&)> handler;
    // Without one, every caller reaches the handler.
    std::optional<OriginRule> origins;
    // Answers a caller that the rule refuses; a bare 403 by default.
    std::function<Response()> refused;
    // Answers a request that is no HTTP; a bare 400 by default.
    std::function<Response()> malformed;
    // Told what the handler threw, or what failed after the reply had begun. The connection is
    // then closed. A client that has gone is no error.
    std::function<void(const Request&, const std::exception&)> on_error;
  };

  // Throws std::system_error when the port cannot be had.
  explicit HttpServer(Options options);

  int port() const { return listener_.port(); }

 private:
  void accept_clients();
  void serve(Socket& socket) const;
  Response answer(Request& request) const;
  void send(Socket& socket, const Response& response) const;

  const Options options_;
  Listener listener_;
  Tasks threads_;
};

}  // namespace tesmar
