#pragma once

#include <string_view>

#include "base/files.h"
#include "base/time.h"

namespace tesmar::store {

// Traces of decisions that would otherwise pass silently, to hold against what the pages showed.
// Safe from any thread; never fails.
class AdLogs {
 public:
  AdLogs(fs::path folder, Clock clock) : folder_(std::move(folder)), clock_(std::move(clock)) {}

  void qc_prune_log(std::string_view message) const { append("qc-prune.log", message); }
  void qc_vote_log(std::string_view message) const { append("qc-vote.log", message); }
  void qc_hist_log(std::string_view message) const { append("qc-hist.log", message); }
  void qc_balance_log(std::string_view message) const { append("qc-balance.log", message); }

  // Keeps a response that the parsers may have to learn: one file for each distinct body.
  void dump_qc_sample(std::string_view kind, std::string_view endpoint, const Json& body) const;

 private:
  void append(const char* file, std::string_view message) const;

  fs::path folder_;
  Clock clock_;
};

}  // namespace tesmar::store
