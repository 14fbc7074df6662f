/*
 * Builds replies for fake servers and sends requests to a server under test, by two paths. get()
 * and post() use the ordinary HTTP client, while send() and its callers write the request text to
 * a raw socket, which lets them choose the source address and the exact headers. The raw path
 * reads until the server closes, then splits the text into an Answer like that of the other path.
 */
#include "support/web.h"

#include <array>

#include <fmt/format.h>

#include "base/text.h"

namespace tesmar::test {
namespace {

constexpr Seconds PATIENCE{60};

}  // namespace

Response text_response(std::string body, int status) {
  // Initializers run in order, so the size is read before the body is moved away.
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
  // Ends the sending side only, so the server sees the end of the request while the reply can
  // still be read.
  socket.finish_writing();
  return read_to_end(socket);
}

Answer Client::from(const std::string& address, std::string_view path, const Json& body) const {
  // Only a null body makes a GET; an empty object is still a POST, with {} as its body.
  if (body.is_null()) return send("GET", path, {}, "", address);
  return send("POST", path, {}, dump_json(body), address);
}

Answer Client::send(std::string_view method, std::string_view path, const Headers& headers,
                    std::string_view body, const std::string& from) const {
  // HTTP/1.0 without keep-alive has the server close after its reply, which is the end that
  // exchange() waits for.
  std::string head = fmt::format("{} {} HTTP/1.0\r\n", method, path);
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  if (!body.empty()) head += fmt::format("Content-Length: {}\r\n", body.size());
  const std::string reply = exchange(head + "\r\n" + std::string(body), from);

  // From "HTTP/1.0 404 Not Found" the text after the first space is "404 Not Found", and stoi
  // stops at the next space, giving 404.
  Answer answer{{.status = std::stoi(std::string(after(reply, " "))),
                 .body = std::string(after(reply, "\r\n\r\n"))}};
  const std::vector<std::string> lines = split(before(reply, "\r\n\r\n"), "\r\n");
  // Starts behind the status line; a repeated header keeps an entry for each occurrence.
  for (auto line = lines.begin() + 1; line != lines.end(); ++line) {
    answer.headers.emplace_back(before(*line, ": "), after(*line, ": "));
  }
  return answer;
}

Answer Client::from_page(const std::string& origin, std::string_view method, std::string_view path,
                         std::string_view body) const {
  Headers headers;
  if (!origin.empty()) headers.emplace_back("Origin", origin);
  if (method != "POST") return send(method, path, headers);
  // A browser sends this type across origins without a preflight request, which application/json
  // would bring about.
  headers.emplace_back("Content-Type", "text/plain");
  return send(method, path, headers, body);
}

int closed_port() {
  // Port 0 has the system pick a free port, and the temporary listener gives it up at the end of
  // the statement. Nothing reserves it afterwards.
  return Listener({"127.0.0.1", 0}).port();
}

}  // namespace tesmar::test
