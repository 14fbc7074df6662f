#include "hub/lan/transport.h"

#include <algorithm>

#include "base/error.h"
#include "base/loose.h"
#include "base/result.h"
#include "platform/socket.h"

namespace tesmar::hub {
namespace {

bool is_plain_host(std::string_view address) {
  return !address.empty() && std::ranges::all_of(address, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
  });
}

}  // namespace

bool PeerReply::ok() const {
  return truthy(body["ok"]);
}

std::string PeerReply::error(std::string_view fallback) const {
  return truthy(body["error"]) ? to_text(body["error"]) : std::string(fallback);
}

LanTransport::LanTransport(const std::string& host, int port, const Log& log)
    : only_address_(host == "0.0.0.0" || host == "127.0.0.1" ? "" : host), port_(port), log_(log) {}

std::string LanTransport::local_ip() const {
  return only_address_.empty() ? tesmar::local_ip() : only_address_;
}

std::string LanTransport::own_url(std::string_view path) const {
  return fmt::format("http://{}:{}{}", local_ip(), port_, path);
}

HttpCall LanTransport::call_to(const std::string& ip, std::string_view path,
                               Seconds timeout) const {
  if (!is_plain_host(ip)) throw Error("ValueError", "not a host address");
  // Peers answer to the address that a call came from, so it must be one that this hub listens on.
  return {.url = fmt::format("http://{}:{}{}", ip, port_, path),
          .timeout = timeout,
          .from = only_address_};
}

PeerReply LanTransport::group_post(const std::string& ip, std::string_view path,
                                   const JsonObject& payload, Seconds timeout) const {
  try {
    HttpCall call = call_to(ip, path, timeout);
    call.headers = {{"Content-Type", "application/json"}};
    call.body = dump_json(payload, {.ascii = true});
    call.total_limit = timeout;
    const HttpReply reply = http_request(call);
    if (!reply.succeeded()) return refused(ip, path, reply.status);
    return {.arrived = true, .body = std::move(parse_json(reply.body).as_object())};
  } catch (const std::exception& error) {
    log_.failure(fmt::format("组网调用失败 {}{}: ", ip, path), error);
    return {};
  }
}

PeerReply LanTransport::refused(const std::string& ip, std::string_view path, int status) const {
  log_("组网调用 {}{}: HTTP {}", ip, path, status);
  JsonObject body = json_error(
      status == 404 || status == 405
          ? fmt::format("对方版本过旧，无此接口（HTTP {}），请对方升级到 0.7.12 以上", status)
          : fmt::format("对端返回 HTTP {}", status));
  body.set("_code", status);
  return {.arrived = true, .body = std::move(body)};
}

std::optional<std::string> LanTransport::group_get(const std::string& ip, std::string_view path,
                                                   Seconds timeout) const {
  try {
    HttpCall call = call_to(ip, path, timeout);
    call.total_limit = timeout;
    HttpReply reply = http_request(call);
    if (!reply.succeeded()) throw Error("HTTPError", fmt::format("HTTP {}", reply.status));
    return std::move(reply.body);
  } catch (const std::exception& error) {
    log_.failure(fmt::format("组网 GET 失败 {}{}: ", ip, path), error);
    return std::nullopt;
  }
}

}  // namespace tesmar::hub
