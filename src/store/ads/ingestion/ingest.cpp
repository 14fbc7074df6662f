#include "store/ads/ingestion/ingest.h"

#include <fmt/format.h>

#include "base/loose.h"
#include "store/ads/ingestion/daily_totals.h"
#include "store/ads/ingestion/findings.h"
#include "store/ads/ingestion/window_totals.h"
#include "store/ads/parsing/balance.h"
#include "store/ads/shops.h"

namespace tesmar::store {
namespace {

constexpr size_t LOGGED_ENDPOINT_LENGTH = 60;

void log_balance(const AdLogs& logs, const AdCapture& capture, std::optional<double> balance) {
  if (!capture.is_ad() || (!balance && !capture.endpoint_has("balance"))) return;
  logs.qc_balance_log(
      fmt::format("shop={} ep={} 提取={:.2f} 明细={}", capture.shop_id,
                  first_chars(split(capture.endpoint, "/").back(), LOGGED_ENDPOINT_LENGTH),
                  balance.value_or(-1), to_text(qc_balance_fields(capture.body))));
}

void store_balance(Connection& sql, const AdCapture& capture, std::optional<double> balance) {
  if (!balance || capture.shop_id == DEFAULT_SHOP) return;
  sql.execute(R"(
      INSERT INTO qc_shop_state(shop_id,balance,updated_at) VALUES(?,?,?)
      ON CONFLICT(shop_id) DO UPDATE SET balance=excluded.balance, updated_at=excluded.updated_at)",
              capture.shop_id, balance, capture.now);
}

// A repeated capture is stored and votes again, but is logged only once.
void log_capture(Connection& sql, const AdCapture& capture, bool has_rows, size_t added) {
  if (sql.exists("SELECT 1 FROM qc_listen_log WHERE source=? AND endpoint=? AND body_hash=?",
                 capture.kind, capture.endpoint, capture.body_hash)) {
    return;
  }
  sql.execute(R"(
      INSERT INTO qc_listen_log(source,endpoint,body_hash,rows_added,ok,error,created_at)
      VALUES(?,?,?,?,?,?,?))",
              capture.kind, capture.endpoint, capture.body_hash, added, has_rows,
              has_rows ? "" : "no rows parsed", capture.now);
}

void prune_vanished_plans(AdData& ads, Connection& sql, const AdCapture& capture,
                          const Findings& found) {
  try {
    ads.pruner.qc_prune_disappeared(sql,
                                    {capture.shop_id, capture.ad_account, capture.listing,
                                     capture.page_place, capture.listed_days},
                                    found.plan_page, found.plan_rows);
  } catch (const std::exception& error) {
    ads.logs.qc_prune_log(fmt::format("EXC shop={} {}", capture.shop_id, error.what()));
  }
}

// Returns the number of window totals handled and day rows written.
size_t store_findings(AdData& ads, const AdCapture& capture, const Findings& found) {
  Session sql(ads.db);
  const double moment = ads.db.clock().now();
  store_window_totals(sql, capture, found.window_entries, moment);
  const std::vector<HistoryRow> written =
      store_daily_totals(sql, capture, found.rows, ads.logs, moment);
  const size_t added = found.window_entries.size() + written.size();
  qc_store_videos(sql, found.videos, capture.shop_id, capture.now);
  store_balance(sql, capture, found.balance);
  log_capture(sql, capture, found.has_rows(), added);
  prune_vanished_plans(ads, sql, capture, found);

  // Last, but before the commit: a day that is stored already would not be copied a second time.
  ads.history.qc_hist_put_batch(capture.shop_id, written, capture.now);
  sql.commit();
  if (capture.window) {
    ads.display.qc_disp_put({capture.kind, capture.shop_id, *capture.window}, capture.bid_type,
                            found.window_entries);
  }
  return added;
}

void keep_samples(const AdLogs& logs, const AdCapture& capture, const Findings& found) {
  if (!found.has_rows() && !found.balance) {
    logs.dump_qc_sample(capture.kind, capture.endpoint, capture.body);
  }
  if (capture.is_standard_summary()) {
    logs.dump_qc_sample(capture.kind, capture.endpoint + "-force", capture.body);
  }
}

}  // namespace

JsonObject ingest_qc(AdData& ads, std::string_view kind, const JsonObject& payload,
                     std::string_view body_hash) {
  const AdCapture capture(kind, payload, body_hash, ads.db.clock());
  qc_shop_aavid_set(ads.db, capture.shop_id, capture.account_id());
  if (capture.is_overall_promotion()) {
    return {{"ok", true}, {"rows", 0}, {"added", 0}, {"overall_blocked", true}};
  }
  const Findings found = extract_findings(capture, ads.parameters);
  log_balance(ads.logs, capture, found.balance);
  const size_t added = store_findings(ads, capture, found);
  keep_samples(ads.logs, capture, found);
  return {{"ok", true},
          {"rows", found.rows.size()},
          {"added", added},
          {"videos", found.videos.size()},
          {"kind", kind}};
}

}  // namespace tesmar::store
