#pragma once

#include <string>
#include <string_view>

#include "hub/capture/endpoints.h"
#include "hub/config.h"
#include "hub/paths.h"

namespace tesmar::hub {

// What is wrong with `data` as that section, or "".
std::string config_validate(std::string_view section, const Json& data);

// The two parts of the configuration that a LAN group shares: `selectors`, in tesmar.json, and
// `endpoints`, a file of its own. No other part can be read or written through here.
class ConfigSections {
 public:
  ConfigSections(Paths paths, Config& config, const EndpointTable& endpoints)
      : paths_(std::move(paths)), config_(config), endpoints_(endpoints) {}

  // {ok, section, data, default}, or a refusal.
  JsonObject config_section_get(std::string_view section) const;
  // Replaces a section whole: {ok, section, note}. A refusal has changed nothing.
  JsonObject config_receive(std::string_view section, const Json& data) const;

 private:
  const Paths paths_;
  Config& config_;
  const EndpointTable& endpoints_;
};

}  // namespace tesmar::hub
