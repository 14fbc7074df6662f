#pragma once

#include "platform/process.h"

namespace tesmar::fetch {

// One run of the host program, which answers each JSON line with one. For one thread at a time.
// Destruction kills the program and its descendants.
class HostClient {
 public:
  // Throws Fail "NO_HOST" when the file is missing, and std::system_error when it cannot start.
  explicit HostClient(const fs::path& host_exe);
  ~HostClient();

  // Throws Fail "HOST_DEAD", "HOST_TIMEOUT" or "STOPPED".
  JsonObject ask(const JsonObject& command, Seconds timeout, const Cancelled& cancelled = {});

  // False once the program has ended or has left a command unanswered. Replies do not name their
  // command, so a late one could not be told from the next.
  bool usable() { return !owes_reply_ && !child_.status(); }

  // Asks the program to end, and kills it when it does not.
  void shutdown();

 private:
  JsonObject await_reply(Seconds timeout, const Cancelled& cancelled);

  Child child_;
  bool owes_reply_ = false;
};

}  // namespace tesmar::fetch
