#include "support/web.h"

#include <array>

#include <fmt/format.h>

#include "base/text.h"

namespace tesmar::test {
namespace {

constexpr Seconds PATIENCE{60};

}  // namespace

Response text_response(std::string body, int status) {
  return {.status = status,
          .headers = {{"Content-Length", std::to_string(body.size())}},
          .body = std::move(body)};
}

Response json_response(const Json& body, int status) {
  return text_response(dump_json(body), status);
}

std::string FakeServer::url(std::string_view path) const {
  return Client({"127.0.0.1", port()}).url(path);
}

std::string Client::url(std::string_view path) const {
  return fmt::format("http://{}:{}{}", server_.address, server_.port, path);
}

Answer Client::get(std::string_view path, Headers headers) const {
  return {http_request({.url = url(path), .headers = std::move(headers), .timeout = PATIENCE})};
}

Answer Client::post(std::string_view path, const Json& body, Headers headers) const {
  return post_bytes(path, dump_json(body), std::move(headers));
}

Answer Client::post_bytes(std::string_view path, std::string bytes, Headers headers) const {
  return {http_request({.url = url(path),
                        .headers = std::move(headers),
                        .body = std::move(bytes),
                        .timeout = PATIENCE})};
}

std::string read_to_end(Socket& socket) {
  std::string bytes;
  std::array<char, 4096> piece;
  while (const size_t count = socket.read_some(piece.data(), piece.size())) {
    bytes.append(piece.data(), count);
  }
  return bytes;
}

Socket Client::connect(const std::string& from) const {
  return Socket::connect(server_, PATIENCE, from);
}

std::string Client::exchange(std::string_view bytes, const std::string& from) const {
  Socket socket = connect(from);
  socket.write(bytes);
  socket.finish_writing();
  return read_to_end(socket);
}

Answer Client::from(const std::string& address, std::string_view path, const Json& body) const {
  const std::string text = body.is_null() ? "" : dump_json(body);
  const std::string reply =
      exchange(fmt::format("{} {} HTTP/1.0\r\nContent-Length: {}\r\n\r\n{}",
                           body.is_null() ? "GET" : "POST", path, text.size(), text),
               address);
  return {{.status = std::stoi(std::string(after(reply, " "))),
           .body = std::string(after(reply, "\r\n\r\n"))}};
}

int closed_port() {
  return Listener({"127.0.0.1", 0}).port();
}

}  // namespace tesmar::test
