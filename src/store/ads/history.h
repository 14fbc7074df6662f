#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/sqlite.h"
#include "store/ads/logs.h"

namespace tesmar::store {

constexpr std::string_view DAY_KEY_COLUMNS = "kind,shop_id,stat_date,scope,scope_id";

// A day row as it was written to the main database.
struct HistoryRow {
  std::vector<std::string> key;  // the values of DAY_KEY_COLUMNS
  std::string name;
  std::vector<Json> metric_values;
};

// The lasting copy of the day rows, which the main database keeps for a week only. It is a file of
// its own with one cached connection, so the caller must hold the store's lock.
class History {
 public:
  History(fs::path file, const AdLogs& logs) : file_(std::move(file)), logs_(logs) {}

  // Opens the file, or creates it, on first use.
  Connection& hist_conn();

  // All rows or none. A failure is only logged: the copy must never cost the main rows.
  void qc_hist_put_batch(std::string_view shop_id, const std::vector<HistoryRow>& rows,
                         std::string_view now);

 private:
  const fs::path file_;
  const AdLogs& logs_;
  std::optional<Connection> connection_;
};

}  // namespace tesmar::store
