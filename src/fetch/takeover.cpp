#include "fetch/takeover.h"

#include <algorithm>
#include <limits>

#include "base/loose.h"
#include "platform/process_table.h"
#include "platform/tasks.h"

namespace tesmar::fetch {
namespace {

// A killed process holds its port a moment longer than it is listed.
constexpr Seconds AFTER_KILL{1};

std::optional<int> recorded_pid(const Paths& paths) {
  const Json pid = read_json_object(paths.instance_file()).take("pid");
  const int64_t number = pid.is_bool() ? 0 : to_int(pid).value_or(0);
  if (number <= 0 || number > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(number);
}

// Process ids are reused, and the hub runs under the same interpreter: only the script tells.
bool is_old_instance(const ProcessInfo& process, const Paths& paths) {
  return process.pid != own_pid() && process.python_script() == resolved(paths.launcher());
}

// A host that is a script comes second, after its interpreter.
bool is_our_host(const ProcessInfo& process, const Paths& paths) {
  const auto names_host = [&](const fs::path& file) {
    if (file.filename() != paths.host_exe().filename()) return false;
    const fs::path folder = process.resolve(file.parent_path());
    return !folder.empty() && is_within(folder, paths.root);
  };
  const std::vector<std::string>& words = process.arguments;
  return names_host(process.executable) ||
         std::any_of(words.begin(), words.begin() + std::min<size_t>(2, words.size()), names_host);
}

struct Cleanup {
  const Paths& paths;
  AppLog& log;
  const Clock& clock;

  void dbg(const std::string& message) const {
    append_log_line(paths.logs_dir() / "cleanup-debug.log",
                    clock.format("[%H:%M:%S] ") + message + '\r');
  }

  void kill_tree(int pid) const {
    const std::vector<ProcessInfo> descendants = descendants_of(pid);
    try {
      kill_process(pid);
    } catch (const std::system_error& error) {
      dbg(fmt::format("kill_tree({}) exception: {}", pid, error.what()));
      return;
    }
    kill_survivors(descendants);
    dbg(fmt::format("kill_tree({}) rc=0", pid));
  }

  // Whether it lives on.
  bool end_instance(int pid) const {
    const std::optional<ProcessInfo> process = find_process(pid);
    dbg(fmt::format("found inst pid={} alive={}", pid, to_text(process.has_value())));
    if (!process) return false;
    if (!is_old_instance(*process, paths)) {
      dbg(fmt::format("pid={} 存活但身份不符（PID 被其他进程复用），跳过强杀", pid));
      return pid != own_pid();
    }
    kill_tree(pid);
    this_task::sleep(AFTER_KILL);
    const bool alive = find_process(pid).has_value();
    dbg("after kill alive=" + to_text(alive));
    log.write(alive ? fmt::format("⚠ 旧实例 PID={} 强杀失败", pid) : "旧实例已接管退出");
    return alive;
  }

  void kill_orphan_hosts() const {
    for (const ProcessInfo& process : list_processes()) {
      if (process.pid == own_pid() || !is_our_host(process, paths)) continue;
      // Whatever came of it: the line tells which host was found.
      kill_tree(process.pid);
      log("清理孤儿宿主进程 PID={}", process.pid);
    }
  }
};

}  // namespace

bool cleanup_previous(const Paths& paths, AppLog& log, const Clock& clock) {
  const Cleanup cleanup{paths, log, clock};
  cleanup.dbg(fmt::format("cleanup start mypid={}", own_pid()));
  bool lives = false;
  if (const std::optional<int> pid = recorded_pid(paths)) {
    lives = cleanup.end_instance(*pid);
    remove_file(paths.instance_file());
  }
  cleanup.kill_orphan_hosts();
  cleanup.dbg("cleanup done");
  return lives;
}

void write_instance_record(const Paths& paths, int port) {
  write_atomically(paths.instance_file(),
                   dump_json(JsonObject{{"pid", own_pid()}, {"port", port}}));
}

}  // namespace tesmar::fetch
