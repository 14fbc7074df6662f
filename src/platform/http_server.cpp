/*
 * Accepts connections, gives each a thread of its own and answers one request on it. serve()
 * carries a request through: read_head() parses the head, answer() applies the origin rule and
 * calls the handler, and send() writes the reply. The handler pulls the body when it wants it;
 * body_read_ counts what was taken, and serve() drains the connection when that falls short.
 * Failures that the handler does not settle reach serve() as exceptions, which drops PeerGone and
 * hands the others to on_error.
 */
#include "platform/http_server.h"

#include <malloc.h>

#include <array>
#include <ctime>
#include <limits>

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <fmt/chrono.h>
#include <fmt/format.h>

#include "base/error.h"
#include "base/text.h"

namespace tesmar {
namespace {

namespace http = boost::beast::http;

constexpr size_t MAX_HEAD_SIZE = 64 * 1024;
constexpr int64_t BODY_PIECE_SIZE = 256 * 1024;
constexpr Seconds DRAIN_LIMIT{2};

// By default the allocator returns a request's memory to the system as soon as it is freed, and
// faulting it in again can cost a large reply more than its query does.
bool keep_freed_memory() {
  constexpr int KEPT_BYTES = 16 << 20;
  constexpr int LARGEST_KEPT_BLOCK = 4 << 20;
  // Blocks of 4 MiB and more are still mapped singly and go back to the system when freed; smaller
  // ones come from the heap, which keeps up to 16 MiB free at its top.
  return mallopt(M_TRIM_THRESHOLD, KEPT_BYTES) && mallopt(M_MMAP_THRESHOLD, LARGEST_KEPT_BLOCK);
}

// In a frame on another site, a click on a page would go through with the page's own origin. No
// page of the suite frames one of its own.
void forbid_framing(Headers& headers) {
  if (!header_value(headers, "Content-Type").starts_with("text/html")) return;
  headers.emplace_back("X-Frame-Options", "DENY");
  headers.emplace_back("Content-Security-Policy", "frame-ancestors 'none'");
}

}  // namespace

std::string_view Request::path() const {
  return before(target, "?");
}

Query Request::query() const {
  return Query(after(target, "?"));
}

bool Request::read_head() {
  http::request_parser<http::empty_body> parser;
  parser.header_limit(MAX_HEAD_SIZE);
  // The parser's default would refuse large bodies, whose size is the handler's concern. This
  // bound also turns away a Content-Length that would overflow the int64_t below.
  parser.body_limit(std::numeric_limits<int64_t>::max());

  std::string unparsed;
  std::array<char, 8192> piece;
  for (const Stopwatch watch; !parser.is_header_done();) {
    const size_t count = socket_.read_some(piece.data(), piece.size());
    if (count == 0 || watch.elapsed() > socket_.patience()) throw PeerGone("no request");
    unparsed.append(piece.data(), count);
    boost::beast::error_code error;
    // put() returns how much it consumed. An unfinished line stays in `unparsed` and is offered
    // again with the next piece; what follows the finished head is the start of the body.
    unparsed.erase(0, parser.put(boost::asio::buffer(unparsed), error));
    if (error && error != http::error::need_more) return false;
  }

  method = parser.get().method_string();
  target = parser.get().target();
  for (const auto& field : parser.get()) headers.emplace_back(field.name_string(), field.value());
  content_length = static_cast<int64_t>(parser.content_length().value_or(0));
  chunked = parser.chunked();
  early_body_ = unparsed.substr(0, content_length);
  return true;
}

void Request::read_body(const std::function<void(std::string_view)>& take) {
  if (!early_body_.empty()) {
    body_read_ = static_cast<int64_t>(early_body_.size());
    take(std::exchange(early_body_, {}));
  } else if (header_value(headers, "Expect") == "100-continue") {
    socket_.write("HTTP/1.1 100 Continue\r\n\r\n");
  }
  // With 600000 bytes announced and 5000 already here, 595000 remain, so the buffer gets 262144.
  // No read asks for more than is left, so none goes past the body.
  std::string piece(std::min(BODY_PIECE_SIZE, content_length - body_read_), '\0');
  while (body_read_ < content_length) {
    const size_t count =
        socket_.read_some(piece.data(), std::min(BODY_PIECE_SIZE, content_length - body_read_));
    if (count == 0) throw PeerGone("the body was cut short");
    body_read_ += static_cast<int64_t>(count);
    take({piece.data(), count});
  }
}

std::optional<Json> Request::read_json(int64_t limit, BodyFault* fault) {
  const auto refuse = [&](BodyFault::Kind kind, std::string error = "") {
    if (fault) *fault = {.kind = kind, .received = body_read_, .error = std::move(error)};
    return std::nullopt;
  };
  // Tested first because content_length is 0 for a chunked body, which would otherwise pass for an
  // empty one.
  if (chunked) return refuse(BodyFault::Kind::chunked);
  if (content_length <= 0) return refuse(BodyFault::Kind::empty);
  if (content_length > limit) return refuse(BodyFault::Kind::too_large);
  std::string body;
  try {
    read_body([&](std::string_view piece) { body += piece; });
  } catch (const PeerGone&) {
    return refuse(BodyFault::Kind::cut_short);
  }
  try {
    return parse_json(body);
  } catch (const Error& error) {
    return refuse(BodyFault::Kind::not_json, describe(error));
  }
}

// The order of the members matters: listener_ takes its address from options_, and threads_ comes
// last so that it is destroyed first, while the two that its threads use still exist.
HttpServer::HttpServer(Options options) : options_(std::move(options)), listener_(options_.where) {
  [[maybe_unused]] static const bool once = keep_freed_memory();
  // Again after a failure, which can only be the system running out of threads or memory.
  threads_.repeat({.every = Seconds(0.1)}, [this] { accept_clients(); });
}

void HttpServer::accept_clients() {
  while (std::optional<Socket> client = listener_.accept(options_.patience)) {
    threads_.once(
        [this, socket = std::make_shared<Socket>(std::move(*client))] { serve(*socket); });
  }
}

void HttpServer::serve(Socket& socket) const {
  Request request(socket);
  const auto attempt = [&](const auto& step) {
    try {
      step();
    } catch (const PeerGone&) {
      // Nobody is left to tell.
    } catch (const std::exception& error) {
      if (options_.on_error) options_.on_error(request, error);
    }
  };

  // Sent as it stands when the head is malformed and `malformed` is not set. If the handler
  // throws, send() is skipped and the client gets no reply.
  Response response{.status = 400, .headers = {{"Content-Length", "0"}}};
  bool understood = false;
  attempt([&] {
    understood = request.read_head();
    if (understood) {
      response = answer(request);
    } else if (options_.malformed) {
      response = options_.malformed();
    }
    send(socket, response);
  });
  socket.finish_writing();
  if (response.afterwards) attempt(response.afterwards);
  // Closing a socket with unread input makes TCP send a reset, which can destroy the reply before
  // the client has read it.
  if (!understood || request.chunked || request.body_read_ < request.content_length) {
    socket.drain(DRAIN_LIMIT);
  }
}

Response HttpServer::answer(Request& request) const {
  const std::optional<std::string> origin =
      options_.origins ? options_.origins->admit(request.path(), request.headers, request.local())
                       : "";
  // An empty string is no refusal: the request named no origin, or there is no rule.
  if (!origin) {
    return options_.refused ? options_.refused()
                            : Response{.status = 403, .headers = {{"Content-Length", "0"}}};
  }
  Response response = options_.handler(request);
  if (response.cross_origin) add_cors_headers(response.headers, *origin);
  forbid_framing(response.headers);
  return response;
}

void HttpServer::send(Socket& socket, const Response& response) const {
  const std::string_view reason = http::obsolete_reason(http::int_to_status(response.status));
  std::string head =
      fmt::format("HTTP/1.0 {} {}\r\nServer: {}\r\nDate: {:%a, %d %b %Y %H:%M:%S} GMT\r\n",
                  response.status, reason, options_.name, fmt::gmtime(std::time(nullptr)));
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  socket.write(head + "\r\n");
  socket.write(response.body);
  // The part follows the body, so a handler that sets both must count both: 100 bytes of body and
  // 900 of file need a Content-Length of 1000.
  if (const auto& part = response.file) socket.write_file(part->file, part->offset, part->length);
}

}  // namespace tesmar
