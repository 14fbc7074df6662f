#include "hub/config.h"

#include "base/error.h"
#include "base/loose.h"

namespace tesmar::hub {

JsonObject Config::read_app_config() const {
  return read_json_object(paths_.tesmar_json());
}

bool Config::group_flag(std::string_view key) const {
  return truthy(read_app_config()["group"][key]);
}

Json Config::app_version() const {
  return read_json_object(paths_.config_dir() / "version.json").take("version");
}

void Config::patch_app_config(std::string_view section, const JsonObject& patch) {
  change_section(section, [&](JsonObject& merged) { merged.update(patch); });
}

void Config::change_section(std::string_view section,
                            const std::function<void(JsonObject&)>& change) {
  const auto merge = [&](JsonObject& document) {
    JsonObject merged = checked_object(document[section]);
    change(merged);
    document.set(section, std::move(merged));
  };
  // Plain ASCII, for the desktop shell.
  rewrite(merge, {.ascii = true, .indent = 2});
}

void Config::rewrite(const std::function<void(JsonObject&)>& change, const JsonStyle& style) {
  const std::lock_guard lock(mutex_);
  const fs::path file = paths_.tesmar_json();
  Json document = path_exists(file) ? Json(read_json_file(file)) : Json(JsonObject());
  if (!document.is_object())
    throw Error("ValueError", "config/tesmar.json 不是有效的 JSON 对象，未改动");
  change(document.as_object());
  write_atomically(file, dump_json(document, style));
}

}  // namespace tesmar::hub
