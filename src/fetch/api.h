#pragma once

#include "fetch/batch_starter.h"
#include "fetch/health.h"
#include "fetch/host/host_bridge.h"
#include "platform/http_server.h"

namespace tesmar::fetch {

// The page and the JSON routes.
struct Api {
  Response answer(Request& request) const;

  const ScriptFeed& feed;
  AppLog& log;
  SavedState& state;
  TaskBoard& board;
  const Channel& channel;
  HostBridge& host;
  const BatchStarter& starter;
  Tasks& tasks;
  std::function<void()> quit;

 private:
  Response get(std::string_view path) const;
  Response post(std::string_view path, const JsonObject& body) const;

  std::string state_json() const;
  JsonObject start(const JsonObject& body) const;
  JsonObject stop(const JsonObject& body) const;
  JsonObject set_adapt(const JsonObject& body) const;
  JsonObject login(const JsonObject& body) const;
  JsonObject shutdown(const JsonObject& body) const;

  void await_login(const std::string& slot) const;
};

// For a caller that the server's origin rule refuses.
Response local_only();

}  // namespace tesmar::fetch
