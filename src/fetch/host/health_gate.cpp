#include "fetch/host/health_gate.h"

#include "base/digest.h"
#include "base/error.h"
#include "fetch/host/host_client.h"

namespace tesmar::fetch {
namespace {

bool answers_ping(const fs::path& host_exe, Seconds timeout, AppLog& log) {
  try {
    HostClient host(host_exe);
    host.ask({{"cmd", "__ping"}}, timeout);
    host.shutdown();
    return true;
  } catch (const std::exception& error) {
    log("⚠ 宿主自检未通过：{}", error.what());
    return false;
  }
}

void copy_program(const fs::path& from, const fs::path& to) {
  AtomicFile copy(to, fs::status(from).permissions());
  File::open(from).read_pieces([&](std::string_view piece) { copy.write(piece); });
  copy.commit();
}

void keep_as_known(const Paths& paths, const Clock& clock) {
  const std::string sha256 = file_sha256_hex(paths.host_exe());
  if (!is_file(paths.good_exe()) || file_sha256_hex(paths.good_exe()) != sha256) {
    copy_program(paths.host_exe(), paths.good_exe());
  }
  write_atomically(paths.gate_file(),
                   dump_json(JsonObject{{"sha256", sha256}, {"passedAt", clock.time_text()}}));
}

void roll_back(const Paths& paths, AppLog& log) {
  fs::rename(paths.host_exe(), paths.bad_exe());
  log("宿主已隔离为 KavriHost.exe.bad");
  if (!is_file(paths.good_exe())) return;
  copy_program(paths.good_exe(), paths.host_exe());
  log("已回滚到上一个可用的宿主");
}

}  // namespace

void run_health_gate(const Paths& paths, AppLog& log, const Clock& clock, Seconds ping_timeout) {
  try {
    if (!is_file(paths.host_exe())) {
      log("⚠ 缺少 KavriHost.exe，无法登录和下载");
    } else if (answers_ping(paths.host_exe(), ping_timeout, log)) {
      keep_as_known(paths, clock);
    } else {
      roll_back(paths, log);
    }
  } catch (const std::exception& error) {
    log("⚠ 宿主自检未完成：{}", describe(error));
  }
}

}  // namespace tesmar::fetch
