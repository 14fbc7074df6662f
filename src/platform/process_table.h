// The machine's processes and TCP ports, read from procfs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/files.h"

namespace tesmar {

// What we may not read of another user's process stays empty.
struct ProcessInfo {
  int pid = 0;
  int parent = 0;
  int64_t started = 0;  // in clock ticks since boot; tells apart two holders of one pid
  std::string name;
  fs::path executable;
  fs::path folder;                     // its working folder
  std::vector<std::string> arguments;  // the program first

  // An argument as the file that this process means by it.
  fs::path resolve(const std::string& argument) const;
  // The script that it runs, if it is a Python interpreter that runs one.
  std::optional<fs::path> python_script() const;
};

int own_pid();

// A zombie counts as gone.
std::optional<ProcessInfo> find_process(int pid);
std::vector<ProcessInfo> list_processes();

// SIGKILL. Throws std::system_error, also for our own pid and for one not above 0.
void kill_process(int pid);

// Children, their children and so on, parents first.
std::vector<ProcessInfo> descendants_of(int pid);
// Kills those that are still what they were when listed, and that we may kill.
void kill_survivors(const std::vector<ProcessInfo>& processes);

struct PortUser {
  std::string state;  // "Listen", "Established", "TimeWait", ...
  int pid = 0;        // 0 when no process that we can see owns the socket
};

// Every TCP socket whose local port is `port`.
std::vector<PortUser> port_users(int port);
// The ranges that the system keeps out of automatic use, such as "8080" or "9000-9100".
std::vector<std::string> reserved_port_ranges();

}  // namespace tesmar
