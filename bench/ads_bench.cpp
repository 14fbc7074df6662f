/*
 * Measures what the ad figures cost: taking in a capture, reporting on a week of plans, and
 * searching the history for gaps. capture() makes the JSON of one shop and day, BusyHub ingests
 * seven days of it for ten shops, and the hub's own code is then timed against plain SQL on the
 * same database. capture_cost() must run before report_costs(), which ends by deleting the account
 * rows. Patrolled fills the history directly by SQL, so that a patrol with a long past can be
 * compared with one that has a short past.
 */
#include "base/digest.h"
#include "base/gzip.h"
#include "base/number.h"
#include "bench.h"
#include "store/ads/metric_columns.h"
#include "store/ads/reports/coverage.h"
#include "store/ads/reports/detail_rows.h"
#include "store/ads/reports/shop_rows.h"
#include "store/ads/reports/summary.h"
#include "store/ads/shops.h"
#include "support/test_ads.h"
#include "support/test_hub.h"

namespace tesmar::bench {
namespace {

constexpr int SHOPS = 10;
constexpr int PLANS = 450;
constexpr int FIRST_DAY = 4;  // of March 2025; the last is the test clock's today
constexpr int LAST_DAY = 10;

// Steps a small generator once for each key, so equal seeds give equal figures in every run. Seed
// 4 becomes 4 * 7919 + 13 = 31689, which makes the first metric 316.89. The third key's seed is
// 37740, and as that key contains "Count", integer division makes it 377. A starting seed above
// about 271,000 would overflow the int; the largest that capture() passes is 130,499.
JsonObject figures(int seed) {
  JsonObject cells;
  for (const char* key :
       {"statCostForRoi2", "totalPayOrderGmvIncludeCouponForRoi2", "totalPayOrderCountForRoi2",
        "totalPrepayAndPayOrderRoi2", "productShowCountForRoi2", "productClickCountForRoi2",
        "totalOrderSettleAmountForRoi21H", "totalOrderSettleCountForRoi21H",
        "totalPrepayAndPaySettleRoi21H", "totalRefundOrderGmvForRoi21HRate"}) {
    seed = (seed * 7919 + 13) % 99'991;
    const double value = contains(key, "Count") ? seed / 100 : seed / 100.0;
    cells.set(key, JsonObject{{"value", value}, {"valueStr", double_text(value)}});
  }
  return {{"metrics", std::move(cells)}};
}

std::string capture(int shop, int day) {
  JsonArray infos;
  JsonObject stats;
  for (int plan = 0; plan < PLANS; ++plan) {
    // The id depends on shop and plan but not on the day, so a plan keeps its id all week: shop 3
    // and plan 12 give 1800000030000012.
    const std::string id = fmt::format("18{:07}{:07}", shop, plan);
    infos.emplace_back(JsonObject{{"id", id},
                                  {"name", fmt::format("商品推广计划 {}", plan)},
                                  {"budget", 30'000'000},
                                  {"ecpRoi2Goal", 2.5},
                                  {"smartBidType", 0},
                                  {"adDeliveryName", "投放中"},
                                  {"createTime", 1'700'000'000 + plan}});
    // No two plans share a seed across shops and days, because a day stays below 31 and a plan
    // below PLANS. Shop 0, day 4, plan 7 gets 4 * 450 + 7 = 1807.
    stats.set(id, figures((shop * 31 + day) * PLANS + plan));
  }
  return dump_json(JsonObject{
      {"source", "shop"},
      {"shopId", fmt::format("S{}", shop)},
      {"url", fmt::format("https://qianchuan.jinritemai.com/list?endDate=2025-03-{:02}", day)},
      {"body", JsonObject{{"adInfos", std::move(infos)},
                          {"adStatsMap", std::move(stats)},
                          {"totalMetrics", figures(day)},
                          {"pagination", JsonObject{{"pageSize", 500}}}}}});
}

// A week of every shop's plans.
struct BusyHub : test::TestHub {
  BusyHub() {
    for (int day = FIRST_DAY; day <= LAST_DAY; ++day) {
      for (int shop = 0; shop < SHOPS; ++shop) ingest(capture(shop, day));
    }
  }

  void ingest(const std::string& text) {
    const JsonObject result = hub.ingest.handle_ingest(parse_json(text).as_object());
    // The one row beyond the plans comes from totalMetrics. capture_cost() sends a capture that
    // the constructor has already stored, so this also relies on "added" counting rewritten rows.
    require(result["added"] == PLANS + 1, "every row is written");
  }

  // The work owns a copy of the statements but holds only a pointer to this hub, which must
  // outlive it.
  Work bare_sql(const std::vector<std::string>& statements) {
    return [this, statements] {
      store::Session sql(hub.db);
      for (const std::string& statement : statements) sql.execute(statement);
    };
  }
};

void capture_cost(BusyHub& busy) {
  const std::string text = capture(0, LAST_DAY);
  // Reads back what the constructor stored for shop 0 on the last day, with the columns in the
  // order in which the upsert binds them. The shop and date must agree with capture(0, LAST_DAY),
  // or the floor would write other rows than the ingest does.
  const Json rows = test::select(
      busy.hub.db, fmt::format("SELECT {},scope_name,{},updated_at FROM qc_daily WHERE "
                               "shop_id='S0' AND stat_date='2025-03-10'",
                               store::DAY_KEY_COLUMNS, store::METRIC_COLUMNS));
  const auto write_rows = [&](Connection& sql, const char* table) {
    const std::string upsert = store::upsert_statement(table, store::DAY_KEY_COLUMNS);
    for (const Json& row : rows.items()) sql.execute(upsert, row.items());
  };
  const Work floor = [&] {
    busy.time.advance(1);
    // Holds for any JSON object, as a hex digest cannot equal a gzip stream; the comparison puts
    // both results to use.
    require(parse_json(text).is_object() && sha256_hex(text) != gzip(text), "the floor");
    store::Session sql(busy.hub.db);
    write_rows(sql, "qc_daily");
    // The history has its own connection and transaction. It commits first, so an error there is
    // thrown before the session's commit is reached.
    Transaction batch(busy.hub.ads.history.hist_conn());
    write_rows(busy.hub.ads.history.hist_conn(), "qc_hist");
    batch.commit();
    sql.commit();
  };
  report_cost(
      "Ad capture of 450 plans", [&] { busy.ingest(text); }, "parse, hash, gzip, rows", floor,
      at_most(3));
}

void report_costs(BusyHub& busy) {
  store::AdData& ads = busy.hub.ads;
  // These dates spell out FIRST_DAY and LAST_DAY and must change with them, or the baselines read
  // a different week than was ingested.
  const std::string week =
      " FROM qc_daily WHERE kind='ad' AND stat_date>='2025-03-04' AND "
      "stat_date<='2025-03-10'";
  const std::string window =
      " FROM qc_range WHERE kind='ad' AND date_from='2025-03-04' AND "
      "date_to='2025-03-10'";
  const std::string select =
      fmt::format("SELECT shop_id,scope,scope_id,scope_name,stat_date,{}", store::METRIC_COLUMNS);
  const std::string totals = fmt::format("SELECT {}", store::METRIC_COLUMNS) + window;
  const auto compare = [&](const char* name, const std::function<JsonObject()>& report,
                           const std::vector<std::string>& statements) {
    report_cost(name, report, "bare SQL", busy.bare_sql(statements), at_most(3));
  };

  // Lists the distinct shops by hopping from each id to the next larger one instead of reading
  // every row. After the last shop MIN gives NULL, which ends the recursion and is dropped by the
  // outer WHERE.
  std::vector<std::string> summary{R"(
      WITH RECURSIVE shop(id) AS (
        SELECT MIN(shop_id) FROM qc_daily WHERE kind='ad'
        UNION ALL SELECT (SELECT MIN(shop_id) FROM qc_daily WHERE kind='ad' AND shop_id>id)
        FROM shop WHERE id IS NOT NULL)
      SELECT id FROM shop WHERE id IS NOT NULL)"};
  for (int shop = 0; shop < SHOPS; ++shop) {
    summary.push_back(
        fmt::format("{}{} AND shop_id='S{}' AND scope='account' AND "
                    "scope_id='n:千川整体消耗' ORDER BY stat_date",
                    select, week, shop));
  }
  summary.push_back(totals);
  compare(
      "Ad summary", [&] { return store::qc_summary(ads, "ad", "", "", ""); }, summary);
  compare("Ad rows, all shops", [&] { return store::qc_rows(ads, {.kind = "ad"}); },
          {totals, select + week + " ORDER BY stat_date"});
  compare("Ad rows, one shop", [&] { return store::qc_rows(ads, {.kind = "ad", .shop_id = "S1"}); },
          {totals, select + week + " AND shop_id='S1' ORDER BY stat_date"});
  const auto shop_rows = [&] { return store::qc_shop_rows(ads.db, "", ""); };
  compare("Ad shop rows", shop_rows, {select + week + " ORDER BY stat_date"});
  // Must follow the other reports, since the summary's baseline reads account rows. From here on
  // shop figures can come only from plans.
  test::run_sql(ads.db, "DELETE FROM qc_daily WHERE scope='account'");
  compare("Ad shop rows, from plans alone", shop_rows, {select + week + " ORDER BY stat_date"});
}

BENCHMARK(ad_data) {
  BusyHub busy;
  capture_cost(busy);
  report_costs(busy);
}

// Twenty plans a day for each shop: sixty recent days, and older ones before them.
struct Patrolled : test::TestAds {
  explicit Patrolled(int older_rows) {
    for (int shop = 0; shop < SHOPS; ++shop)
      store::qc_shops_upsert(db, fmt::format("S{}", shop), "", "");
    // Twenty consecutive values of i are one shop's day, the first an account row and the rest
    // ads; 200 are one day of all shops. So i = 4321 is ad 1 of S6, 21 days before 9 March. The
    // first 12,000 rows fill the sixty days that the patrol checks, and the older rows continue
    // backwards from there.
    ads.history.hist_conn().execute(R"(
        WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<?)
        INSERT INTO qc_hist(kind, shop_id, stat_date, scope, scope_id, cost)
        SELECT 'ad', 'S' || (i/20%10), date('2025-03-09', -(i/200) || ' days'),
               iif(i%20, 'ad', 'account'), i%20, i FROM n)",
                                    60 * 200 + older_rows);
  }

  Work patrol() {
    return [this] {
      require(store::qc_patrol_gaps(ads, "ad", 60)["shops"] == JsonArray(), "no gaps");
    };
  }
};

BENCHMARK(ad_history) {
  // Both stores hold the same sixty recent days. Their older rows reach back another 50 and 5,000
  // days, and that may at most double the patrol's time.
  Patrolled young(10'000);
  Patrolled old(1'000'000);
  report_cost("Patrol gaps beside a million older rows", old.patrol(), "beside 10,000",
              young.patrol(), at_most(2));
}

}  // namespace
}  // namespace tesmar::bench
