#include "siblings/cloud_client.h"

#include "base/digest.h"
#include "base/error.h"
#include "base/loose.h"
#include "base/text.h"
#include "platform/http_client.h"
#include "platform/system.h"

namespace tesmar::siblings {
namespace {

std::string identity_value(const char* variable, const Json& setting) {
  const std::string value = trim(environment(variable));
  return value.empty() ? trimmed_text(setting) : value;
}

Headers signature_headers(const CloudConfig& config, const std::string& path,
                          const std::optional<std::string>& body, double now) {
  const std::string time = std::to_string(static_cast<int64_t>(now));
  const std::string nonce = random_hex(32);
  const std::string message = join(
      {body ? "POST" : "GET", path, config.device_id, time, nonce, sha256_hex(body.value_or(""))},
      "\n");
  return {{"X-Tesmar-Device", config.device_id},
          {"X-Tesmar-Time", time},
          {"X-Tesmar-Nonce", nonce},
          {"X-Tesmar-Signature", hmac_sha256_hex(config.device_secret, message)}};
}

}  // namespace

CloudConfig CloudClient::load_cloud_config() const {
  const Json cloud = read_json_object(config_file_).take("cloud");
  return {.enabled = truthy(cloud["enabled"]),
          .api_base = trim_chars(trimmed_text(cloud["apiBase"]), "/"),
          .device_id = identity_value("TESMAR_DEVICE_ID", cloud["deviceId"]),
          .device_secret = identity_value("TESMAR_DEVICE_SECRET", cloud["deviceSecret"])};
}

std::optional<CloudReply> CloudClient::get(const std::string& path) const {
  return send(path, std::nullopt, TIMEOUT, NoAnswer::nothing);
}

std::optional<CloudReply> CloudClient::post(const std::string& path, const JsonObject& body,
                                            Seconds timeout, NoAnswer no_answer) const {
  return send(path, dump_json(body), timeout, no_answer);
}

std::optional<CloudReply> CloudClient::send(const std::string& path,
                                            std::optional<std::string> body, Seconds timeout,
                                            NoAnswer no_answer) const {
  const CloudConfig config = load_cloud_config();
  if (!config.usable()) return std::nullopt;

  HttpCall call{.url = config.api_base + path,
                .body = std::move(body),
                .timeout = timeout,
                .total_limit = timeout,
                .use_proxy = true};
  if (config.has_identity())
    call.headers = signature_headers(config, path, call.body, clock_.now());
  if (call.body) call.headers.emplace_back("Content-Type", "application/json");
  try {
    const HttpReply reply = http_request(call);
    return CloudReply{reply.status, try_parse_json(reply.body)};
  } catch (const Error&) {
    if (no_answer == NoAnswer::raises) throw;
    return std::nullopt;
  }
}

}  // namespace tesmar::siblings
