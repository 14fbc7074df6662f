#include "store/ads/history.h"

#include <fmt/format.h>

#include "store/ads/metric_columns.h"

namespace tesmar::store {
namespace {

constexpr const char* SET_UP =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
    "CREATE TABLE IF NOT EXISTS qc_hist("
    "kind TEXT NOT NULL, shop_id TEXT NOT NULL, stat_date TEXT NOT NULL,"
    "scope TEXT NOT NULL, scope_id TEXT NOT NULL,"
    "scope_name TEXT DEFAULT '',"
    "cost REAL, impressions INTEGER, clicks INTEGER, conversions INTEGER,"
    "orders INTEGER, gmv REAL, roi REAL, visitors INTEGER,"
    "metrics TEXT DEFAULT '{}', updated_at TEXT,"
    "PRIMARY KEY(kind, shop_id, stat_date, scope, scope_id));"
    "CREATE INDEX IF NOT EXISTS ix_qc_hist_date ON qc_hist(kind, stat_date);"
    "CREATE INDEX IF NOT EXISTS ix_qc_hist_shop ON qc_hist(kind, shop_id, stat_date)";

}  // namespace

Connection& History::hist_conn() {
  if (connection_) return *connection_;
  try {
    make_folders(file_.parent_path());
    connection_.emplace(file_).execute_script(SET_UP);
  } catch (const std::exception&) {
    connection_.reset();
    throw;
  }
  return *connection_;
}

void History::qc_hist_put_batch(std::string_view shop_id, const std::vector<HistoryRow>& rows,
                                std::string_view now) {
  if (rows.empty()) return;
  static const std::string upsert = upsert_statement("qc_hist", DAY_KEY_COLUMNS);
  try {
    Connection& sql = hist_conn();
    Transaction batch(sql);
    for (const HistoryRow& row : rows) {
      sql.execute(upsert, row.key, row.name, row.metric_values, now);
    }
    batch.commit();
  } catch (const std::exception& error) {
    connection_.reset();
    logs_.qc_hist_log(
        fmt::format("qc-hist 双写失败 shop={} rows={}: {}", shop_id, rows.size(), error.what()));
  }
}

}  // namespace tesmar::store
