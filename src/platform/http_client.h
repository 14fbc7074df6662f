#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/time.h"
#include "platform/http.h"
#include "platform/wait.h"

namespace tesmar {

struct HttpReply {
  int status = 0;
  Headers headers;
  std::string body;

  bool succeeded() const { return status >= 200 && status < 300; }
};

struct HttpCall {
  std::string url;  // http or https, also after a redirect
  Headers headers;

  // Either makes the call a POST. The file is streamed.
  std::optional<std::string> body;
  std::filesystem::path body_file;

  Seconds timeout{15};                   // for connecting and for each wait for data
  Seconds total_limit = Seconds::max();  // for the whole call
  int64_t max_body = 64 << 20;           // of a reply that is kept in memory
  bool follow_redirects = false;
  bool use_proxy = false;  // the environment's, for calls to the internet; never for loopback
  std::string from;        // the local address to call from; by default the system chooses

  // Sees the final status and headers before any of the body; false ends the call there.
  std::function<bool(const HttpReply&)> on_head;
  // Takes the body piece by piece instead of the reply; false ends the call there.
  std::function<bool(std::string_view)> on_data;
  Cancelled cancelled;
};

// Any status is a reply. Without one it throws: "TimeoutError", "SSLError", "IncompleteRead",
// "Cancelled", "ValueError" (an address, header or size that is refused), else "ConnectionError";
// or whatever a callback threw. TLS is always verified; SSL_CERT_FILE names other roots.
HttpReply http_request(const HttpCall& call);

// A POST of `body` as application/json.
HttpCall json_post(std::string url, const Json& body, Seconds timeout, const JsonStyle& style = {});

// An address as http_request reads it, so that a check and the fetch cannot disagree.
struct RequestUrl {
  std::string url;     // normalised
  std::string scheme;  // "http" or "https"
  std::string host;    // lower case
  int port = 0;
  bool has_user = false;
  std::string path;
  std::string query;
};

// With a `base`, the address may be relative to it, as a Location header is.
std::optional<RequestUrl> parse_request_url(const std::string& url, const std::string& base = "");

}  // namespace tesmar
