#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "fetch/settings.h"
#include "fetch/suite_config.h"
#include "scripts/loader.h"

namespace tesmar::fetch {

// Keeps the settings in force: the factory's until a signed script is applied.
class ScriptFeed {
 public:
  ScriptFeed(const Paths& paths, const SuiteConfig& config, std::string pubkey_hex, Clock clock);

  // Refreshes the stored script from the cloud when that can be done, and puts it in force. Never
  // throws. For one thread at a time.
  scripts::LoadReport apply_script();

  // A snapshot: applying a script makes a new one and leaves this one as it is.
  std::shared_ptr<const Settings> settings() const;
  std::string version() const;

 private:
  void maybe_refresh_script() const;
  scripts::Script load(const fs::path& file) const;

  const fs::path script_path_;
  const SuiteConfig& config_;
  const std::string pubkey_hex_;
  const Clock clock_;

  mutable std::mutex mutex_;  // guards the two below
  std::shared_ptr<const Settings> settings_ = std::make_shared<const Settings>();
  std::string version_ = "factory";
};

// The log line that says which parameters are in force.
std::string report_line(const scripts::LoadReport& report);

}  // namespace tesmar::fetch
