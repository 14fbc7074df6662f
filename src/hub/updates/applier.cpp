#include "hub/updates/applier.h"

#include "platform/process.h"

namespace tesmar::hub {

bool update_apply_detached(const Paths& paths, const fs::path& interpreter, const Log& log) {
  const fs::path script = paths.root / "tools" / "apply_update.ps1";
  const fs::path wrapper = paths.launcher().parent_path() / "update_apply.py";
  for (const fs::path& needed : {script, wrapper}) {
    if (is_file(needed)) continue;
    log("应用器缺失：{}", needed.string());
    return false;
  }
  try {
    start_detached({.program = interpreter, .arguments = {wrapper}, .folder = paths.root});
  } catch (const std::exception& error) {
    log.failure("拉起应用器失败：", error);
    return false;
  }
  log(R"(更新应用器已 detached 拉起（pythonw 包装，日志 logs\update_apply.log）)");
  return true;
}

}  // namespace tesmar::hub
