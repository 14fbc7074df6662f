#include "hub/port_holder.h"

#include "base/text.h"
#include "platform/process_table.h"

namespace tesmar::hub {
namespace {

std::vector<std::string> occupier_lines(int port) {
  std::vector<std::string> lines;
  const std::vector<PortUser> users = port_users(port);
  for (const PortUser& user : users) {
    if (user.state == "TimeWait") continue;
    const ProcessInfo owner = find_process(user.pid).value_or(ProcessInfo());
    lines.push_back(fmt::format("OCCUPIER pid={} state={} name={} exe={} cmd={}", user.pid,
                                user.state, owner.name, owner.executable.string(),
                                join(owner.arguments, " ")));
  }
  if (!lines.empty()) return lines;
  if (users.empty()) return {"OCCUPIER none(netstat层无进程占用,疑似内核保留)"};
  return {fmt::format("OCCUPIER none(仅 {} 条TIME_WAIT残留,约2分钟自行消失,不足以解释持续绑定失败)",
                      users.size())};
}

bool kill_and_report(int pid, const Log& log) {
  try {
    kill_process(pid);
    return true;
  } catch (const std::system_error& error) {
    log("清残留引擎: KILLFAIL pid={} err={}", pid, error.what());
    return false;
  }
}

}  // namespace

void diagnose_port_holder(int port, const Log& log) {
  try {
    for (const std::string& line : occupier_lines(port)) log("端口{}取证: {}", port, line);
    const std::vector<std::string> ranges = reserved_port_ranges();
    for (const std::string& range : ranges) log("端口{}取证: EXCLUDED {}", port, range);
    if (ranges.empty()) log("端口{}取证: EXCLUDED none", port);
  } catch (const std::exception& error) {
    log.failure(fmt::format("端口{}取证失败: ", port), error);
  }
}

void kill_stale_engines(const fs::path& launcher, const Log& log) {
  try {
    const fs::path ours = resolved(launcher);
    int killed = 0;
    for (const ProcessInfo& process : list_processes()) {
      if (process.pid == own_pid() || process.python_script() != ours) continue;
      if (kill_and_report(process.pid, log)) ++killed;
    }
    log("清残留引擎: KILLED={}", killed);
  } catch (const std::exception& error) {
    log.failure("清残留引擎执行失败: ", error);
  }
}

}  // namespace tesmar::hub
