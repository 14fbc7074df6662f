#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "fetch/script_feed.h"
#include "fetch/suite_config.h"
#include "platform/tasks.h"

namespace tesmar::fetch {

// Tells the publisher of the parameter script where its checks missed. A record goes to a journal
// and, in the background, to the cloud service when one is configured.
class Telemetry {
 public:
  Telemetry(const Paths& paths, const SuiteConfig& config, const ScriptFeed& feed, Clock clock);

  // Of `url`, only the host and the first path segment are kept: the rest carries signatures.
  // Never throws, and never waits for the network.
  void record(std::string_view kind, const JsonObject& fields, std::string_view url = "");

 private:
  void push(JsonObject record);
  void upload_next();

  const fs::path journal_;
  const SuiteConfig& config_;
  const ScriptFeed& feed_;
  const Clock clock_;

  std::mutex mutex_;  // guards queue_ and started_
  std::condition_variable_any queued_;
  std::deque<JsonObject> queue_;
  bool started_ = false;
  Tasks uploader_;
};

}  // namespace tesmar::fetch
