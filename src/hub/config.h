#pragma once

#include <functional>
#include <mutex>
#include <string_view>

#include "base/json.h"
#include "hub/paths.h"

namespace tesmar::hub {

// config/tesmar.json, which the download app and the desktop shell read too. Nothing is cached,
// so an edit by hand shows at the next call.
class Config {
 public:
  explicit Config(Paths paths) : paths_(std::move(paths)) {}

  // A file that is missing or no JSON object reads as empty.
  JsonObject read_app_config() const;
  // A switch of the `group` section; off when missing.
  bool group_flag(std::string_view key) const;
  // From config/version.json; null when unknown.
  Json app_version() const;

  // The writers keep whatever they do not touch, and replace the file in one step. They throw, and
  // leave the file alone, when it exists but is no JSON object.
  void patch_app_config(std::string_view section, const JsonObject& patch);
  // For a change that depends on what the section holds.
  void change_section(std::string_view section, const std::function<void(JsonObject&)>& change);
  void rewrite(const std::function<void(JsonObject&)>& change, const JsonStyle& style);

 private:
  const Paths paths_;
  std::mutex mutex_;  // held from a writer's read to its rename
};

}  // namespace tesmar::hub
