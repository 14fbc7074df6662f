#include "store/ads/reports/coverage.h"

#include <algorithm>
#include <map>

#include "store/ads/parsing/values.h"

namespace tesmar::store {
namespace {

constexpr int64_t FRESHNESS_DAYS = 7;
constexpr int64_t MAX_PATROL_DAYS = 60;

using Dates = std::vector<std::string>;

// Calendar days, since not every day has 24 hours.
Dates days_up_to(int64_t last_day, int64_t count) {
  Dates days;
  for (int64_t day = last_day - count + 1; day <= last_day; ++day) days.push_back(date_of_day(day));
  return days;
}

int64_t current_day(const Clock& clock) {
  return day_number(clock.today()).value();
}

// A shop that has account rows at all is judged by those alone.
Dates stale_days(Connection& sql, std::string_view kind, const std::string& shop_id,
                 const Dates& days) {
  const std::string_view account = account_scope(kind);
  const bool has_account = sql.exists(
      "SELECT 1 FROM qc_daily WHERE kind=? AND shop_id=? AND scope=?", kind, shop_id, account);
  Dates stale;
  for (const std::string& day : days) {
    const auto written = sql.value<std::string>(R"(
        SELECT MAX(updated_at) FROM qc_daily
        WHERE kind=? AND shop_id=? AND stat_date=? AND (NOT ? OR scope=?))",
                                                kind, shop_id, day, has_account, account);
    if (written.value_or("").substr(0, day.size()) <= day) stale.push_back(day);
  }
  return stale;
}

// Null for a window that has no total, or whose total still grows.
Json shops_without_seal(Connection& sql, std::string_view kind, const DateWindow& window,
                        const std::string& today) {
  if (window.from.empty() || window.from >= window.to || window.to >= today) return {};
  return sql.column<std::string>(R"(
      SELECT shop_id FROM qc_daily WHERE kind=?1
      EXCEPT SELECT shop_id FROM qc_range_seal
      WHERE kind=?1 AND date_from=?2 AND date_to=?3 AND scope='account' ORDER BY shop_id)",
                                 kind, window.from, window.to);
}

struct Gaps {
  Dates account;
  Dates plans;
};

// One look-up by key for each day, so the size of the history does not matter.
void strike_covered(Connection& history, std::string_view kind, const std::string& shop_id,
                    std::string_view scope, Dates& missing) {
  Dates still_missing;
  for (const std::string& day : missing) {
    if (!history.exists(
            "SELECT 1 FROM qc_hist WHERE kind=? AND shop_id=? AND stat_date=? AND scope=?", kind,
            shop_id, day, scope)) {
      still_missing.push_back(day);
    }
  }
  missing = std::move(still_missing);
}

std::map<std::string, Gaps> find_gaps(AdData& ads, std::string_view kind, const Dates& days) {
  Session sql(ads.db);
  std::map<std::string, Gaps> shops;
  for (const Row& shop : sql.query("SELECT shop_id FROM qc_shops")) {
    shops[shop.text(0)] = {days, days};
  }
  try {
    Connection& history = ads.history.hist_conn();
    const Transaction snapshot(history);
    for (auto& [shop_id, gaps] : shops) {
      strike_covered(history, kind, shop_id, account_scope(kind), gaps.account);
      strike_covered(history, kind, shop_id, "ad", gaps.plans);
    }
  } catch (const std::exception& error) {
    ads.logs.qc_hist_log(std::string("qc-hist 缺口查询失败: ") + error.what());
  }
  return shops;
}

}  // namespace

JsonObject qc_freshness(Database& db, std::string_view kind, std::string_view date_from,
                        std::string_view date_to) {
  const Dates days = days_up_to(current_day(db.clock()), FRESHNESS_DAYS);
  const std::string& today = days.back();
  Session sql(db);
  JsonArray shops;
  for (const std::string& shop_id : sql.column<std::string>(R"(
      SELECT DISTINCT shop_id FROM qc_daily WHERE kind=? AND stat_date>=? AND stat_date<=?
      ORDER BY shop_id)",
                                                            kind, days.front(), today)) {
    const Dates stale = stale_days(sql, kind, shop_id, days);
    if (stale.empty()) continue;
    shops.emplace_back(JsonObject{
        {"shopId", shop_id}, {"stale", stale}, {"earliest", stale.front()}, {"to", today}});
  }
  return {
      {"ok", true},
      {"kind", kind},
      {"from", days.front()},
      {"to", today},
      {"shops", std::move(shops)},
      {"winMissing", shops_without_seal(sql, kind, {qc_date(date_from), qc_date(date_to)}, today)}};
}

JsonObject qc_patrol_gaps(AdData& ads, std::string_view kind, int64_t keep_days) {
  const Dates days = days_up_to(current_day(ads.db.clock()) - 1,
                                std::clamp<int64_t>(keep_days, 1, MAX_PATROL_DAYS));
  JsonArray shops;
  for (const auto& [shop_id, gaps] : find_gaps(ads, kind, days)) {
    if (gaps.account.empty() && gaps.plans.empty()) continue;
    shops.emplace_back(
        JsonObject{{"shopId", shop_id}, {"accMissing", gaps.account}, {"planMissing", gaps.plans}});
  }
  return {{"ok", true},        {"kind", kind},        {"from", days.front()},
          {"to", days.back()}, {"days", days.size()}, {"shops", std::move(shops)}};
}

JsonObject qc_last_ingest(Database& db, std::string_view kind, std::string_view scope) {
  Session sql(db);
  Rows shops = sql.query(R"(
      SELECT shop_id AS shopId, MAX(latest) AS last FROM (
        SELECT shop_id, MAX(updated_at) AS latest FROM qc_daily
        WHERE kind=?1 AND ?2 IN ('', scope) GROUP BY shop_id
        UNION ALL
        SELECT shop_id, MAX(updated_at) FROM qc_range
        WHERE kind=?1 AND ?2 IN ('', scope) GROUP BY shop_id)
      GROUP BY shop_id)",
                         kind, scope);
  return {{"ok", true}, {"kind", kind}, {"scope", scope}, {"shops", shops.objects()}};
}

}  // namespace tesmar::store
