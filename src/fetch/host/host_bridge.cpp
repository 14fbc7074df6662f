#include "fetch/host/host_bridge.h"

#include "base/loose.h"
#include "base/text.h"
#include "fetch/fail.h"

namespace tesmar::fetch {

// Like a lock, but the wait for it can be given up: a login may hold it for minutes.
class HostBridge::Turn {
 public:
  Turn(HostBridge& bridge, const Cancelled& cancelled) : bridge_(bridge) {
    std::unique_lock lock(bridge_.mutex_);
    do {
      if (should_give_up(cancelled)) throw stopped();
    } while (!bridge_.turn_ended_.wait_for(lock, std::chrono::milliseconds(CANCEL_CHECK_MS),
                                           [&] { return !bridge_.busy_; }));
    bridge_.busy_ = true;
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn() {
    const std::lock_guard lock(bridge_.mutex_);
    bridge_.busy_ = false;
    bridge_.turn_ended_.notify_one();
  }

 private:
  HostBridge& bridge_;
};

HostBridge::HostBridge(const Paths& paths, const ScriptFeed& feed, AppLog& log,
                       Cancelled stop_requested, Clock clock)
    : host_exe_(paths.host_exe()),
      feed_(feed),
      log_(log),
      stop_requested_(std::move(stop_requested)),
      clock_(std::move(clock)) {}

void HostBridge::start() {
  const std::lock_guard lock(mutex_);
  if (!busy_) get_host();  // else whoever has the turn is talking to one
}

JsonObject HostBridge::resolve(const std::string& slot, const std::string& work_id) {
  return ask({{"cmd", "resolve"}, {"slot", slot}, {"workId", work_id}}, stop_requested_);
}

std::string HostBridge::get_cookie_header(const std::string& slot, bool force) {
  if (!force) {
    const Seconds lifetime = feed_.settings()->cookie_cache_sec;
    const std::lock_guard lock(mutex_);
    const auto cached = cookie_cache_.find(slot);
    if (cached != cookie_cache_.end() && Seconds(clock_.now() - cached->second.ts) < lifetime) {
      return cached->second.header;
    }
  }
  try {
    return export_cookies(slot);
  } catch (const std::exception& error) {
    log_("Cookie 导出失败: {}", describe(error));
    return "";
  }
}

bool HostBridge::login(const std::string& slot) {
  const JsonObject reply = ask({{"cmd", "login"}, {"slot", slot}}, {});
  const std::lock_guard lock(mutex_);
  cookie_cache_.erase(slot);  // they may be another account's now
  return truthy(reply["loggedIn"]);
}

void HostBridge::shutdown() {
  const Turn turn(*this, {});
  if (host_) host_->shutdown();
}

HostClient& HostBridge::get_host() {
  if (!host_ || !host_->usable()) {
    host_.reset();  // first: two hosts must not share the accounts' files
    host_ = std::make_unique<HostClient>(host_exe_);
  }
  return *host_;
}

JsonObject HostBridge::ask(const JsonObject& command, const Cancelled& cancelled) {
  const Turn turn(*this, cancelled);
  return get_host().ask(command, feed_.settings()->timeout_host, cancelled);
}

std::string HostBridge::export_cookies(const std::string& slot) {
  const JsonObject reply = ask({{"cmd", "cookies"}, {"slot", slot}}, stop_requested_);
  if (!truthy(reply["ok"])) return "";

  std::vector<std::string> pairs;
  for (const Json& cookie : reply["cookies"].items()) {
    if (!truthy(cookie["name"]) || !truthy(cookie["value"])) continue;
    pairs.push_back(to_text(cookie["name"]) + "=" + to_text(cookie["value"]));
  }
  std::string header = join(pairs, "; ");
  log_("槽位 {} Cookie 已导出（{} 条，{}）", slot, pairs.size(),
       has_login(header) ? "含登录态" : "匿名");

  const std::lock_guard lock(mutex_);
  cookie_cache_[slot] = {clock_.now(), header};
  return header;
}

bool has_login(std::string_view cookie_header) {
  return contains(cookie_header, "sessionid");
}

}  // namespace tesmar::fetch
