// The suite ships neither updater. An installation that has one hands it to the hub.
#pragma once

#include <functional>
#include <optional>

#include "base/json.h"

namespace tesmar::siblings {

// Work for a thread of its own. Alone, it is the updater of the browser extension.
class Watcher {
 public:
  virtual ~Watcher() = default;

  // Must return soon after `keep_running` turns false, because the hub waits for it when it stops.
  virtual void loop(const std::function<bool()>& keep_running) = 0;
};

// Updates the suite from the cloud. Request threads call it while its loop runs.
class Updater : public Watcher {
 public:
  virtual JsonObject status() = 0;
  // True when an update is being applied, false when none is, and nothing when the cloud was
  // unreachable or a package failed its check.
  virtual std::optional<bool> check_and_apply(bool force) = 0;
  // Whether there is a newer version that only a full package, installed by hand, can reach.
  virtual bool need_manual() = 0;
};

}  // namespace tesmar::siblings
