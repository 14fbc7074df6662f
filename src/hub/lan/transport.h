#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "hub/log.h"
#include "platform/http_client.h"

namespace tesmar::hub {

constexpr std::string_view UNREACHABLE = "目标不可达";
constexpr const char* LEADER_UNREACHABLE = "组长不可达（检查 IP 与防火墙）";

// What came of a call to another hub.
struct PeerReply {
  // False when the peer is unreachable, too slow, or answers no JSON object.
  bool arrived = false;
  // The answer; for an HTTP error status, {ok: false, error, _code}.
  JsonObject body;

  bool ok() const;
  // The peer's reason for a refusal, or `fallback` when it gave none.
  std::string error(std::string_view fallback = UNREACHABLE) const;
  const Json& operator[](std::string_view key) const { return body[key]; }
};

// Calls from this hub to the others on its LAN. Keeps no state, so any thread may use it.
class LanTransport {
 public:
  static constexpr Seconds TIMEOUT{8};

  // `host` is what this hub listens on, `port` what all hubs do.
  LanTransport(const std::string& host, int port, const Log& log);

  // The address by which peers know this hub.
  std::string local_ip() const;
  // Where a peer finds `path` on this hub.
  std::string own_url(std::string_view path) const;

  // These log a failure and never throw.
  PeerReply group_post(const std::string& ip, std::string_view path, const JsonObject& payload,
                       Seconds timeout = TIMEOUT) const;
  // The body of a successful answer.
  std::optional<std::string> group_get(const std::string& ip, std::string_view path,
                                       Seconds timeout = TIMEOUT) const;

  // A call for the caller to complete, such as a streamed one. Addresses come from request bodies
  // and member lists: one that could choose the port or the path throws a "ValueError".
  HttpCall call_to(const std::string& ip, std::string_view path, Seconds timeout) const;

 private:
  PeerReply refused(const std::string& ip, std::string_view path, int status) const;

  const std::string only_address_;  // of a hub that listens on one interface of the LAN
  const int port_;
  const Log& log_;
};

}  // namespace tesmar::hub
