#include "hub/updates/updaters.h"

#include "base/error.h"

namespace tesmar::hub {
namespace {

std::string not_installed(std::string_view name) {
  return fmt::format("{} 未安装", name);
}

void start_watcher(Tasks& tasks, siblings::Watcher* watcher, std::string_view name,
                   Tasks::OnError on_error) {
  if (!watcher) throw Error("ModuleNotFoundError", not_installed(name));
  tasks.once([watcher] { watcher->loop([] { return !this_task::stop_requested(); }); },
             std::move(on_error));
}

JsonObject cloud_apply(siblings::Updater* updater) {
  const auto answer = [](bool checked, bool applied, const char* message) {
    return JsonObject{{"ok", checked}, {"applied", applied}, {"msg", message}};
  };
  const std::optional<bool> applied = updater ? updater->check_and_apply(true) : std::nullopt;
  if (!applied) return answer(false, false, "云端不可达或校验未过，稍后再试");
  if (*applied) return answer(true, true, "应用中，软件将自动重启…");
  return answer(true, false,
                updater->need_manual()
                    ? "当前版本跨度太大（云端缺增量包），需手动安装最新全量包，请联系管理员"
                    : "已是最新版本");
}

}  // namespace

void start_update_watcher(Tasks& tasks, siblings::Updater* updater, const Log& log) {
  try {
    start_watcher(tasks, updater, "updater", log.on_failure("自动更新线程异常: "));
    log("自动更新看护线程已启动（启动即查，此后每 5 分钟；新版推送询问，暂缓则凌晨 3 点自动应用）");
  } catch (const std::exception& error) {
    log.failure("自动更新线程启动失败: ", error);
  }
}

void start_ext_updater(Tasks& tasks, siblings::Watcher* ext_updater, const Log& log) {
  try {
    start_watcher(tasks, ext_updater, "ext_updater", log.on_failure("插件更新线程异常: "));
    log("插件自动导入线程已启动（监听下载目录，新版自动换入 extensions/，重启生效）");
  } catch (const std::exception& error) {
    log.failure("插件更新线程启动失败: ", error);
  }
}

Routes updater_routes(siblings::Updater* updater) {
  return {
      {Method::post, "/api/update/cloud_status", Access::local,
       [updater](const Call&) {
         return updater ? updater->status() : json_error(not_installed("updater"));
       }},
      {Method::post, "/api/update/cloud_apply", Access::local,
       [updater](const Call&) { return cloud_apply(updater); }},
  };
}

}  // namespace tesmar::hub
