#include "fetch/host/host_client.h"

#include <fmt/format.h>

#include "fetch/fail.h"
#include "platform/process_table.h"

namespace tesmar::fetch {
namespace {

constexpr Seconds SHUTDOWN_PATIENCE{10};
constexpr Seconds EXIT_PATIENCE{1};  // from a closed pipe to the exit code
constexpr Seconds LIFE_CHECK{0.2};

Command host_command(const fs::path& host_exe) {
  if (!is_file(host_exe)) throw Fail("缺少 KavriHost.exe。", "NO_HOST");
  return {.program = host_exe, .folder = host_exe.parent_path()};
}

Fail host_ended(std::optional<int> status) {
  return Fail(status ? fmt::format("宿主进程退出（退出码 {}）。", *status) : "宿主进程退出。",
              "HOST_DEAD");
}

Fail pipe_broken(std::optional<int> status) {
  const std::string reason = status ? fmt::format("退出码 {}", *status) : "进程已不在";
  return Fail(fmt::format("宿主管道已断（{}）：Broken pipe", reason), "HOST_DEAD");
}

}  // namespace

HostClient::HostClient(const fs::path& host_exe) : child_(host_command(host_exe)) {}

HostClient::~HostClient() {
  if (child_.status()) return;
  const std::vector<ProcessInfo> helpers = descendants_of(child_.pid());
  child_.kill();
  kill_survivors(helpers);
}

JsonObject HostClient::ask(const JsonObject& command, Seconds timeout, const Cancelled& cancelled) {
  owes_reply_ = true;
  if (!child_.write(dump_json(command) + '\n', timeout)) {
    throw pipe_broken(child_.wait(EXIT_PATIENCE));
  }
  JsonObject reply = await_reply(timeout, cancelled);
  owes_reply_ = false;
  return reply;
}

JsonObject HostClient::await_reply(Seconds timeout, const Cancelled& cancelled) {
  for (const Stopwatch watch; watch.elapsed() < timeout;) {
    // A helper of the host may keep the pipe open after the host itself has ended.
    const std::optional<int> ended = child_.status();
    const Child::Line line = child_.read_line(LIFE_CHECK, cancelled);
    if (line.wait == Wait::cancelled) throw stopped();
    if (line.wait == Wait::timed_out && !ended) continue;
    if (!line.text) throw host_ended(child_.wait(EXIT_PATIENCE));

    // Any other line is chatter. It may hold cookies, so it is not logged.
    std::optional<Json> reply = try_parse_json(*line.text);
    if (reply && reply->is_object()) return std::move(reply->as_object());
  }
  throw Fail("宿主响应超时。", "HOST_TIMEOUT");
}

void HostClient::shutdown() {
  if (child_.status()) return;
  const std::vector<ProcessInfo> helpers = descendants_of(child_.pid());
  if (child_.write(dump_json(JsonObject{{"cmd", "shutdown"}}) + '\n', SHUTDOWN_PATIENCE)) {
    child_.close_input();
    child_.wait(SHUTDOWN_PATIENCE);
  }
  child_.kill();
  kill_survivors(helpers);
}

}  // namespace tesmar::fetch
