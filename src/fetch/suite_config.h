#pragma once

#include <string>

#include "fetch/paths.h"
#include "fetch/settings.h"

namespace tesmar::fetch {

// The hub's config/tesmar.json, the nearest in the four folders above the app. It is read at every
// use, so that a change needs no restart, and never written. Nothing here throws.
class SuiteConfig {
 public:
  explicit SuiteConfig(Paths paths) : paths_(std::move(paths)) {}

  // The User-Agent of media requests.
  std::string download_ua(const Settings& settings) const;
  // Where a batch goes that names no folder of its own.
  fs::path out_dir() const;

  // Both are "" when not set.
  std::string script_url() const;
  std::string api_base() const;

 private:
  JsonObject tesmar_cfg() const;
  fs::path tesmar_cfg_file_parent() const;

  const Paths paths_;
};

}  // namespace tesmar::fetch
