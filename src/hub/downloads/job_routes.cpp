/*
 * Maps the request paths for downloads to their handlers and keeps the chosen output root in the
 * `kavri` section of the config. Start and stop go straight to Batches with the fields of the
 * call. A change of root first makes the folder, then has Outputs remember the root in use, and
 * only then writes the new choice.
 */
#include "hub/downloads/job_routes.h"

#include "base/loose.h"
#include "base/text.h"

namespace tesmar::hub {
namespace {

JsonObject kavri_root_route_get(const Config& config, const store::PoolFolders& folders) {
  const Json settings = config.read_app_config().take("kavri");
  return {{"ok", true},
          {"root", text_or_empty(settings["downloadsRoot"])},
          {"default", folders.pool_default_root().string()},
          {"prompted", truthy(settings["prompted"])}};
}

// Makes the folder, or says why it cannot be the root.
std::optional<std::string> make_root(const fs::path& root) {
  // Told apart from the failures below, so that the user learns that a file is in the way. A
  // folder that exists already goes on to make_folders.
  if (path_exists(root) && !is_folder(root)) return "该路径不是文件夹";
  try {
    make_folders(root);
    return std::nullopt;
  } catch (const std::system_error& error) {
    return std::string("目录不可用：") + error.what();
  }
}

JsonObject kavri_root_route_set(Config& config, const store::PoolFolders& folders,
                                const Outputs& outputs, const Log& log, const Call& call) {
  // A path copied from a file manager comes in quotes.
  const std::string root = trim_chars(trimmed_text(call["root"]), "\"");
  const bool prompted = call.flag("prompted");
  // An empty root is a valid choice: it skips the folder check and is stored as "", which the log
  // shows as the pool root.
  if (!root.empty()) {
    if (const auto problem = make_root(root)) return json_error(*problem);
  }
  // Has to come before the patch, while the config still holds the old choice. Files recorded
  // under the old root stay allowed only if it is remembered.
  outputs.remember_root(folders.pool_root());  // the one that is left
  config.patch_app_config("kavri", {{"downloadsRoot", root}, {"prompted", prompted}});
  log("kavri产出目录已更新: {} prompted={}", root.empty() ? "(池子根 pools)" : root,
      to_text(prompted));
  return {{"ok", true}, {"root", root}, {"default", folders.pool_default_root().string()}};
}

Reply no_variants(const Call& /*call*/) {
  return json_error("本版本不包含裂变功能");
}

}  // namespace

Routes job_routes(Batches& batches, Config& config, const store::PoolFolders& folders,
                  const Outputs& outputs, const Log& log) {
  // The handlers keep references to these arguments, so batches, config, folders, outputs and log
  // must outlive the returned routes.
  return {
      {Method::post, "/api/kavri/start", Access::local,
       [&](const Call& call) { return batches.start_kavri(call.fields()); }},
      {Method::post, "/api/kavri/stop", Access::local,
       [&](const Call& call) { return batches.kavri_stop(call.fields()); }},
      {Method::get, "/api/kavri/root", Access::local,
       [&](const Call&) { return kavri_root_route_get(config, folders); }},
      {Method::post, "/api/kavri/root", Access::local,
       [&](const Call& call) { return kavri_root_route_set(config, folders, outputs, log, call); }},
      {Method::get, "/api/zediraz/state", Access::local, no_variants},
      {Method::get, "/api/zediraz/products", Access::local, no_variants},
      {Method::post, "/api/zediraz/sources", Access::local, no_variants},
      {Method::post, "/api/zediraz/start", Access::local, no_variants},
      {Method::post, "/api/zediraz/cancel", Access::local, no_variants},
      {Method::post, "/api/zediraz/open", Access::local, no_variants},
  };
}

}  // namespace tesmar::hub
