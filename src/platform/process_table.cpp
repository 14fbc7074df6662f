/*
 * Answers questions about processes and TCP ports from the files and links under /proc, read
 * afresh at each call with nothing kept in between. all_pids() feeds both the process list and the
 * map from sockets to pids, and find_process() turns one pid into a ProcessInfo, or into nothing
 * when the process has gone. Processes come and go during all this, so a list is a picture that
 * may already be out of date when it is used.
 */
#include "platform/process_table.h"

#include <unistd.h>

#include <array>
#include <csignal>
#include <map>

#include <fmt/format.h>

#include "base/error.h"
#include "base/number.h"
#include "base/text.h"

namespace tesmar {
namespace {

fs::path folder_of(int pid) {
  return fs::path("/proc") / std::to_string(pid);
}

fs::path link_target(const fs::path& link) {
  std::error_code ignored;
  return fs::read_symlink(link, ignored);
}

std::vector<int> all_pids() {
  std::vector<int> pids;
  for (const fs::path& entry : list_folder("/proc")) {
    if (const auto pid = parse_int(entry.filename().native()))
      pids.push_back(static_cast<int>(*pid));
  }
  return pids;
}

// Keyed by what a descriptor links to, such as "socket:[1234]".
std::map<std::string, int> descriptor_owners() {
  std::map<std::string, int> owners;
  for (const int pid : all_pids()) {
    for (const fs::path& link : list_folder(folder_of(pid) / "fd")) {
      // A socket shared by several processes, as after a fork, stays with the first one listed.
      owners.emplace(link_target(link), pid);
    }
  }
  return owners;
}

std::string state_name(const std::string& hex) {
  static constexpr std::array NAMES{"Unknown",   "Established", "SynSent",  "SynReceived",
                                    "FinWait1",  "FinWait2",    "TimeWait", "Closed",
                                    "CloseWait", "LastAck",     "Listen",   "Closing"};
  const size_t code = std::stoul(hex, nullptr, 16);
  // "0A" is 10 and gives "Listen"; a code of 12 or more gives "Unknown".
  return NAMES[code < NAMES.size() ? code : 0];
}

}  // namespace

fs::path ProcessInfo::resolve(const std::string& argument) const {
  // An absolute argument replaces the folder. When the folder could not be read it is empty, so a
  // relative argument stays relative and gives an empty path.
  const fs::path path = folder / argument;
  return path.is_absolute() ? resolved(path) : fs::path();
}

std::optional<fs::path> ProcessInfo::python_script() const {
  if (!executable.filename().native().starts_with("python")) return std::nullopt;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (!word.starts_with('-')) return resolve(word);
    if (word == "-" || word.starts_with("-c") || word.starts_with("-m")) break;
    // In "python3 -W ignore -u run.py" this steps over "ignore"; -u is then passed over by itself,
    // and run.py is the script.
    if (word == "-W" || word == "-X") ++i;  // these take a value
  }
  return std::nullopt;
}

int own_pid() {
  return getpid();
}

std::optional<ProcessInfo> find_process(int pid) {
  // "pid (name) state parent ...", where the name may itself hold brackets.
  constexpr size_t START_TIME = 19;  // counted from the state
  const fs::path folder = folder_of(pid);
  const std::string stat = try_read_file(folder / "stat").value_or("");
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  const std::vector<std::string> fields = split_words(stat.substr(name_end + 1));
  if (fields.size() <= START_TIME || fields[0] == "Z" || fields[0] == "X") return std::nullopt;

  std::vector<std::string> arguments =
      split(try_read_file(folder / "cmdline").value_or(""), std::string_view("\0", 1));
  // Each argument ends in a NUL, so the split leaves an empty word after the last. Only that one
  // is removed, since an argument may itself be empty.
  if (arguments.back().empty()) arguments.pop_back();
  return ProcessInfo{.pid = pid,
                     .parent = std::stoi(fields[1]),
                     .started = std::stoll(fields[START_TIME]),
                     .name = std::string(after(stat.substr(0, name_end), "(")),
                     .executable = link_target(folder / "exe"),
                     .folder = link_target(folder / "cwd"),
                     .arguments = std::move(arguments)};
}

std::vector<ProcessInfo> list_processes() {
  std::vector<ProcessInfo> processes;
  for (const int pid : all_pids()) {
    if (auto process = find_process(pid)) processes.push_back(std::move(*process));
  }
  return processes;
}

void kill_process(int pid) {
  const std::string what = fmt::format("kill {}", pid);
  // kill() takes 0 and negative numbers for process groups, and -1 for all processes that it may
  // signal.
  if (pid <= 0 || pid == own_pid()) throw_os_error(what, EINVAL);
  if (kill(pid, SIGKILL) != 0) throw_os_error(what);
}

std::vector<ProcessInfo> descendants_of(int pid) {
  std::multimap<int, ProcessInfo> by_parent;
  for (const ProcessInfo& process : list_processes()) by_parent.emplace(process.parent, process);

  std::vector<ProcessInfo> found;
  const auto add_children = [&](int parent) {
    while (auto child = by_parent.extract(parent)) found.push_back(std::move(child.mapped()));
  };
  if (pid > 0) add_children(pid);
  // `found` grows while it is walked: with 11 and 12 under 10, and 13 under 11, a search from 10
  // adds 11 and 12, then 13. extract() removes what it finds, so no process is added twice and the
  // loop ends.
  for (size_t done = 0; done < found.size(); ++done) add_children(found[done].pid);
  return found;
}

void kill_survivors(const std::vector<ProcessInfo>& processes) {
  for (const ProcessInfo& listed : processes) {
    const std::optional<ProcessInfo> now = find_process(listed.pid);
    // The pid may have passed to another process since the list was made; the start time tells
    // them apart.
    if (now && now->started == listed.started && now->pid != own_pid()) kill(now->pid, SIGKILL);
  }
}

std::vector<PortUser> port_users(int port) {
  constexpr size_t LOCAL_ADDRESS = 1, STATE = 3, INODE = 9;
  const std::string table = read_file("/proc/thread-self/net/tcp") +
                            try_read_file("/proc/thread-self/net/tcp6").value_or("");
  // Port 8080 becomes ":1F90", as the table writes it. The table's heading line has no such ending
  // and drops out.
  const std::string ending = fmt::format(":{:04X}", port);
  std::map<std::string, int> owners = descriptor_owners();

  std::vector<PortUser> users;
  for (const std::string& line : split(table, "\n")) {
    const std::vector<std::string> fields = split_words(line);
    if (fields.size() <= INODE || !fields[LOCAL_ADDRESS].ends_with(ending)) continue;
    // A socket whose owner was not found, such as one in TimeWait, gets pid 0, the value that
    // operator[] creates.
    users.push_back({state_name(fields[STATE]), owners["socket:[" + fields[INODE] + "]"]});
  }
  return users;
}

std::vector<std::string> reserved_port_ranges() {
  const std::string list = try_read_file("/proc/sys/net/ipv4/ip_local_reserved_ports").value_or("");
  // "8080,9000-9010" gives the two words "8080" and "9000-9010".
  return split_words(replace_all(list, ",", " "));
}

}  // namespace tesmar
