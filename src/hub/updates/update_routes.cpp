#include "hub/updates/update_routes.h"

#include "base/text.h"
#include "hub/file_replies.h"

namespace tesmar::hub {
namespace {

Reply serve_update_package(const Paths& paths, const Call& call) {
  const std::string name = trim(base_name(call.query("name")));
  if (!name.ends_with(".zip") && name != RELEASE_MANIFEST) {
    return refusal(400, "仅允许下载 zip 与 manifest.json");
  }
  for (const fs::path& folder : {paths.release_dir(), paths.updates_dir()}) {
    if (is_file(folder / name)) return send_file(folder / name);
  }
  return refusal(404, "文件不存在");
}

}  // namespace

Routes update_routes(Updates& updates, const Paths& paths) {
  return {
      {Method::get, "/api/update/list", Access::peers,
       [&](const Call&) { return updates.own_listing().json(); }},
      {Method::get, "/api/update/download", Access::peers,
       [&](const Call& call) { return serve_update_package(paths, call); }},
      {Method::post, "/api/update/check", Access::local,
       [&](const Call&) { return updates.update_check(); }},
      {Method::post, "/api/update/fetch", Access::local,
       [&](const Call& call) { return updates.update_fetch(call.flag("apply")); }},
  };
}

}  // namespace tesmar::hub
