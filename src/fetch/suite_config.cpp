#include "fetch/suite_config.h"

#include "base/loose.h"
#include "base/text.h"

namespace tesmar::fetch {
namespace {

constexpr int LEVELS_SEARCHED = 4;
constexpr const char* CONFIG_FILE = "config/tesmar.json";

// Without the quotes that come along when a path is copied from a file manager.
std::string text_setting(const Json& value) {
  return value.is_null() ? "" : trim_chars(trim(to_text(value)), "\"");
}

}  // namespace

std::string SuiteConfig::download_ua(const Settings& settings) const {
  const std::string chosen = text_setting(tesmar_cfg()["kavri"]["downloadUA"]);
  return chosen.empty() ? settings.ua_browser : chosen;
}

fs::path SuiteConfig::out_dir() const {
  const JsonObject config = tesmar_cfg();
  const fs::path downloads_root = text_setting(config["kavri"]["downloadsRoot"]);
  if (is_folder(downloads_root)) return downloads_root;

  fs::path pool_root = text_setting(config["poolRoot"]);
  if (pool_root.empty()) pool_root = tesmar_cfg_file_parent() / "pools";
  try {
    make_folders(pool_root);
    return pool_root;
  } catch (const std::system_error&) {
    return paths_.out_dir();
  }
}

std::string SuiteConfig::script_url() const {
  return trimmed_text(tesmar_cfg()["kavri"]["scriptUrl"]);
}

std::string SuiteConfig::api_base() const {
  std::string base = trimmed_text(tesmar_cfg()["cloud"]["apiBase"]);
  while (base.ends_with('/')) base.pop_back();
  return base;
}

JsonObject SuiteConfig::tesmar_cfg() const {
  return read_json_object(tesmar_cfg_file_parent() / CONFIG_FILE);
}

fs::path SuiteConfig::tesmar_cfg_file_parent() const {
  fs::path folder = paths_.root;
  for (int level = 0; level < LEVELS_SEARCHED; ++level) {
    folder = folder.parent_path();
    if (is_file(folder / CONFIG_FILE)) break;
  }
  return folder;
}

}  // namespace tesmar::fetch
