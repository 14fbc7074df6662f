#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/json.h"
#include "base/time.h"

namespace tesmar::hub {

// The download app's API on loopback. Safe from any thread. Unless it says otherwise, a call throws
// when the app is unreachable, answers an error status or answers no JSON.
class AppClient {
 public:
  explicit AppClient(int port) : base_("http://127.0.0.1:" + std::to_string(port)) {}

  static constexpr Seconds STATE_TIMEOUT{5};

  Json state(Seconds timeout = STATE_TIMEOUT) const;
  // Never throws: nothing unless the app answers with an object.
  std::optional<Json> kavri_state() const;
  // False when it is unreachable.
  bool kavri_engine_running() const;

  // The app labels the batch's tasks with the folder. Without one it labels them with the name,
  // and saves where it likes.
  JsonObject start(const std::vector<std::string>& video_ids, const std::string& name,
                   const std::optional<fs::path>& folder) const;
  // Stops the running batch, whoever started it: ask `state` first.
  JsonObject stop() const;

 private:
  std::string base_;
};

}  // namespace tesmar::hub
