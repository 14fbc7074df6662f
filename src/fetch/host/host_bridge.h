#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "fetch/app_log.h"
#include "fetch/host/host_client.h"
#include "fetch/script_feed.h"

namespace tesmar::fetch {

// The app's way to the host program, for any thread; commands take turns. Each starts the host
// when none is usable, and throws what HostClient throws.
class HostBridge {
 public:
  // `stop_requested` ends the waits of a batch, but not that of a login.
  HostBridge(const Paths& paths, const ScriptFeed& feed, AppLog& log, Cancelled stop_requested,
             Clock clock);

  // Only makes sure that a host runs, and waits for no command.
  void start();

  // The host's reply: `ok`, `error`, `detail`, `originalUrl`, `noOriginalReason`.
  JsonObject resolve(const std::string& slot, const std::string& work_id);
  // The value of a Cookie header, cached unless `force`. Never throws: "" after a failure.
  std::string get_cookie_header(const std::string& slot, bool force = false);
  // Waits for the user to finish in the host's window; says whether the slot is logged in.
  bool login(const std::string& slot);

  void shutdown();

 private:
  class Turn;
  struct CachedCookies {
    double ts = 0;
    std::string header;
  };

  HostClient& get_host();
  JsonObject ask(const JsonObject& command, const Cancelled& cancelled);
  std::string export_cookies(const std::string& slot);

  const fs::path host_exe_;
  const ScriptFeed& feed_;
  AppLog& log_;
  const Cancelled stop_requested_;
  const Clock clock_;

  std::mutex mutex_;  // guards busy_ and cookie_cache_
  std::condition_variable turn_ended_;
  bool busy_ = false;
  std::map<std::string, CachedCookies> cookie_cache_;
  std::unique_ptr<HostClient> host_;  // for whoever holds the Turn, or mutex_ while nobody does
};

// Whether a cookie header is that of a logged-in account.
bool has_login(std::string_view cookie_header);

}  // namespace tesmar::fetch
