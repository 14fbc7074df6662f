#include "store/ads/ingestion/daily_totals.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "store/ads/ingestion/findings.h"
#include "store/ads/metric_columns.h"
#include "store/ads/parsing/values.h"

namespace tesmar::store {
namespace {

// As shares of a spend.
constexpr double UNCHANGED_WITHIN = 0.005;
constexpr double AGREES_WITHIN = 0.05;

constexpr double OBSERVATION_LIFE = 14 * SECONDS_PER_DAY;
constexpr size_t LOGGED_ID_LENGTH = 20;

std::string by_day_key(const char* statement) {
  return std::string(statement) +
         " WHERE kind=? AND shop_id=? AND stat_date=? AND scope=? AND scope_id=?";
}

double cost_of(const JsonObject& metrics) {
  return number_of(metrics["cost"]).value_or(0);
}

double deviation(double cost, double reference) {
  return std::abs(cost - reference) / reference;
}

// One captured row on its way into its day.
class DayUpdate {
 public:
  DayUpdate(Connection& sql, const AdCapture& capture, const AdRow& row, const AdLogs& logs)
      : sql_(sql),
        capture_(capture),
        row_(row),
        logs_(logs),
        scope_(capture.key_of(row)),
        key_{capture.kind, capture.shop_id, row.date, scope_.scope, scope_.scope_id},
        cost_(cost_of(row.metrics)) {}

  std::optional<HistoryRow> apply(const std::string& observation_cutoff) {
    JsonObject metrics = stored_metrics(
        sql_.value<std::string>(by_day_key("SELECT metrics FROM qc_daily"), key_).value_or(""));
    if (row_.date < capture_.today && cost_ > 0) {
      observe(observation_cutoff);
      if (!may_replace(metrics)) {
        sql_.execute(by_day_key("UPDATE qc_daily SET updated_at=?"), capture_.now, key_);
        return std::nullopt;
      }
    }
    metrics.update(row_.metrics);
    HistoryRow written{key_, row_.name, metric_values(metrics)};
    // A plan is of the account whose list had it: a capture that does not say keeps that.
    static const std::string upsert = upsert_statement("qc_daily", DAY_KEY_COLUMNS, {"aavid"});
    sql_.execute(upsert, key_, written.name, written.metric_values, capture_.now,
                 capture_.ad_account);
    return written;
  }

 private:
  void observe(const std::string& cutoff) {
    sql_.execute(R"(
        INSERT INTO qc_pkg_obs(kind,shop_id,stat_date,scope,scope_id,pkg_at,metrics)
        VALUES(?,?,?,?,?,?,?) ON CONFLICT(kind,shop_id,stat_date,scope,scope_id,pkg_at)
        DO UPDATE SET metrics=excluded.metrics)",
                 key_, capture_.package_id, dump_json(row_.metrics));
    // A body hash that stands in for a package's time says nothing of its age.
    static const std::string expire =
        by_day_key("DELETE FROM qc_pkg_obs") +
        " AND pkg_at<? AND (length(pkg_at)!=16 OR pkg_at GLOB '*[^0-9a-f]*')";
    sql_.execute(expire, key_, cutoff);
  }

  bool may_replace(const JsonObject& stored) {
    const double stored_cost = cost_of(stored);
    if (stored_cost <= 0) return true;
    const double change = deviation(cost_, stored_cost);
    if (change <= UNCHANGED_WITHIN) {
      // Only for the plan's settings, when the day came from a report, which has none.
      return stored["create_ts"].is_null() && !row_.metrics["create_ts"].is_null();
    }
    return change <= AGREES_WITHIN || wins_vote(stored_cost);
  }

  // An observation may count for both sides. A tie goes to the new spend.
  bool wins_vote(double stored_cost) {
    int for_new = 0;
    int for_stored = 0;
    for (const Row& observation : sql_.query(by_day_key("SELECT metrics FROM qc_pkg_obs"), key_)) {
      const double observed = cost_of(stored_metrics(observation.text(0)));
      for_new += deviation(observed, cost_) <= AGREES_WITHIN;
      for_stored += deviation(observed, stored_cost) <= AGREES_WITHIN;
    }
    const bool won = for_new >= for_stored;
    const std::string outcome =
        won ? fmt::format("表决通过更新{:.2f}(新{}票≥旧{}票)", cost_, for_new, for_stored)
            : fmt::format("保留多数{:.2f}({}票) 拒新值{:.2f}({}票)", stored_cost, for_stored, cost_,
                          for_new);
    logs_.qc_vote_log(fmt::format("shop={} {} {}/{} {}", capture_.shop_id, row_.date, scope_.scope,
                                  first_chars(scope_.scope_id, LOGGED_ID_LENGTH), outcome));
    return won;
  }

  Connection& sql_;
  const AdCapture& capture_;
  const AdRow& row_;
  const AdLogs& logs_;
  const ScopeKey scope_;
  const std::vector<std::string> key_;
  const double cost_;
};

}  // namespace

std::vector<HistoryRow> store_daily_totals(Connection& sql, const AdCapture& capture,
                                           const AdRows& rows, const AdLogs& logs, double moment) {
  const std::string cutoff = format_time(moment - OBSERVATION_LIFE);
  std::vector<HistoryRow> written;
  for (size_t i = 0; i < std::min(rows.size(), MAX_STORED_ROWS); ++i) {
    if (auto row = DayUpdate(sql, capture, rows[i], logs).apply(cutoff)) {
      written.push_back(std::move(*row));
    }
  }
  return written;
}

}  // namespace tesmar::store
