#pragma once

#include <optional>
#include <string>

#include "base/files.h"
#include "base/json.h"
#include "base/time.h"

namespace tesmar::siblings {

// The `cloud` section of the configuration. The environment's identity wins over the file's.
struct CloudConfig {
  bool enabled = false;
  std::string api_base;
  std::string device_id;
  std::string device_secret;  // signs requests; never sent, logged or shown

  bool usable() const { return enabled && !api_base.empty(); }
  bool has_identity() const { return !device_id.empty() && !device_secret.empty(); }
};

// What a call that had no answer does: say nothing, or throw the transport's error.
enum class NoAnswer { nothing, raises };

struct CloudReply {
  int status = 0;
  Json body;  // null when the answer is no JSON
};

// Calls the cloud service, signed as docs/configuration.md describes. It reads the settings
// afresh for every call and keeps no state, so any thread may use it.
class CloudClient {
 public:
  static constexpr Seconds TIMEOUT{5};

  CloudClient(fs::path config_file, Clock clock)
      : config_file_(std::move(config_file)), clock_(std::move(clock)) {}

  CloudConfig load_cloud_config() const;

  // One attempt. Nothing when no answer was had; while the cloud is off, nothing is sent either.
  std::optional<CloudReply> get(const std::string& path) const;
  std::optional<CloudReply> post(const std::string& path, const JsonObject& body,
                                 Seconds timeout = TIMEOUT,
                                 NoAnswer no_answer = NoAnswer::nothing) const;

 private:
  std::optional<CloudReply> send(const std::string& path, std::optional<std::string> body,
                                 Seconds timeout, NoAnswer no_answer) const;

  fs::path config_file_;
  Clock clock_;
};

}  // namespace tesmar::siblings
