#include <cstdlib>

#include "store/ads/metric_columns.h"
#include "store/ads/plan_binding.h"
#include "store/ads/reports/coverage.h"
#include "store/ads/reports/detail_rows.h"
#include "store/ads/reports/shop_rows.h"
#include "store/ads/reports/summary.h"
#include "store/ads/shops.h"
#include "support/test_ads.h"

namespace tesmar::store {
namespace {

using test::TODAY;

constexpr const char* FROM = "2025-03-04";
constexpr const char* TOTAL = "n:千川整体消耗";

struct AdReports : testing::Test, test::TestAds {
  // Lays out a row of that day of March.
  void day(const char* shop, int date, const char* scope, const char* id, const Json& metrics,
           const char* kind = "ad") {
    Session sql(db);
    sql.execute(upsert_statement("qc_daily", DAY_KEY_COLUMNS), kind, shop,
                fmt::format("2025-03-{:02}", date), scope, id, fmt::format("{} on {}", id, date),
                metric_values(metrics.as_object()), db.clock().time_text());
    sql.commit();
  }
  void spend(const char* shop, int date, const char* scope, const char* id, double cost) {
    day(shop, date, scope, id, JsonObject{{"cost", cost}});
  }

  JsonObject summary(const char* shop = "S1") { return qc_summary(ads, "ad", shop, "", ""); }
  Json details(RowsQuery query) {
    if (query.kind.empty()) query.kind = "ad";
    return qc_rows(ads, query);
  }
  static Json each(const Json& list, const char* key) {
    JsonArray values;
    for (const Json& item : list.as_array()) values.push_back(item[key]);
    return values;
  }
};

TEST_F(AdReports, WithoutDataSumsAreZeroAndRatiosUnknown) {
  EXPECT_EQ(dump_json(summary()), dump_json(R"({"ok": true, "kind": "ad", "from": "2025-03-04",
      "to": "2025-03-10", "totals": {"cost": 0.0, "gmv": 0.0, "net_gmv": null, "orders": 0,
        "net_orders": null, "impressions": 0, "clicks": 0, "conversions": 0, "visitors": 0,
        "roi": null, "net_roi": null, "refund_1h": null, "ctr": null, "cpc": null, "cpm": null},
      "series": [], "days": 0, "window": false})"_json));
  EXPECT_EQ(qc_shop_rows(db, "nonsense", "2025年3月1日"),
            R"({"rows": [], "total": 0, "from": "2025-03-01", "to": "2025-03-04"})"_json);
}

TEST_F(AdReports, TheSummaryWeighsRatiosBySpend) {
  day("S1", 8, "account", TOTAL, R"({"cost": 100.0, "gmv": 2.675, "roi": 2.0, "net_roi": 1.0,
      "impressions": 3000.0, "clicks": 7.0, "net_orders": 2.9})"_json);
  day("S2", 8, "account", TOTAL, R"({"cost": 200.0, "roi": 1.0, "net_gmv": "12.5"})"_json);
  day("S1", 9, "account", TOTAL, R"({"roi": 50.0, "orders": 3.0})"_json);
  spend("S1", 3, "account", TOTAL, 1000);
  spend("S1", 7, "account", "n:标准投放汇总", 1000);
  spend("S1", 8, "ad", "1", 1000);
  test::run_sql(db, R"(UPDATE qc_daily SET cost=NULL, roi=0.5 WHERE shop_id='S2')");

  const JsonObject all = summary("");
  EXPECT_EQ(all["totals"], R"({"cost": 300.0, "gmv": 2.67, "net_gmv": null, "orders": 3,
      "net_orders": 2, "impressions": 3000, "clicks": 7, "conversions": 0, "visitors": 0,
      "roi": 1.0, "net_roi": 0.3333, "refund_1h": null, "ctr": 0.23, "cpc": 42.86,
      "cpm": 100.0})"_json);
  EXPECT_EQ(dump_json(all["series"]), dump_json(R"([
      {"date": "2025-03-08", "cost": 300.0, "impressions": 3000.0, "clicks": 7.0,
       "conversions": 0.0, "orders": 0.0, "gmv": 2.67, "visitors": 0.0, "roi": 1.0},
      {"date": "2025-03-09", "cost": 0.0, "impressions": 0.0, "clicks": 0.0,
       "conversions": 0.0, "orders": 3.0, "gmv": 0.0, "visitors": 0.0, "roi": null}])"_json));
  EXPECT_EQ(summary("S1")["totals"]["roi"], 2.0);
}

TEST_F(AdReports, SpendIsCountedAtOneLevelOnly) {
  const auto expect = [&](double in_summary, double in_shop_rows) {
    EXPECT_EQ(summary()["totals"]["cost"], in_summary);
    EXPECT_EQ(each(qc_shop_rows(db, "", "")["rows"], "cost"), Json(JsonArray{in_shop_rows}));
  };
  spend("S1", 8, "material", "1", 1);
  expect(1, 1);
  spend("S1", 8, "campaign", "1", 2);
  expect(2, 2);
  spend("S1", 8, "ad", "1", 0);
  expect(0, 2);
  spend("S1", 9, "ad", "1", 4);
  expect(4, 4);
  spend("S1", 8, "account", "a", 8);
  spend("S1", 8, "account", "", 16);
  expect(24, 24);
  spend("S1", 7, "account", TOTAL, 0);
  expect(0, 24);
  spend("S1", 6, "account", TOTAL, 32);
  expect(32, 32);
  spend("S1", 10, "account", TOTAL, -32);
  spend("S1", 10, "account", "a", -24);
  expect(0, 4);
}

TEST_F(AdReports, EachShopIsCountedAtItsOwnLevelThenAdded) {
  spend("S1", 8, "account", TOTAL, 8);
  spend("S1", 8, "ad", "1", 8);
  spend("S2", 8, "ad", "2", 20);
  spend("S2", 9, "ad", "2", 10.5);
  spend("S2", 9, "material", "3", 10.5);
  EXPECT_EQ(summary("")["totals"]["cost"], 38.5);
  EXPECT_EQ(each(summary("")["series"], "cost"), "[28.0, 10.5]"_json);
  EXPECT_EQ(summary("S2")["totals"]["cost"], 30.5);

  // A shop without a total of the window still counts with its days.
  spend("S3", 9, "account", TOTAL, 1);
  test::run_sql(db, R"(
      INSERT INTO qc_range(kind, shop_id, date_from, date_to, scope, scope_id, cost, updated_at)
      VALUES ('ad', 'S1', '2025-03-04', '2025-03-10', 'account', 'n:千川整体消耗', 8, ''),
             ('ad', 'S1', '2025-03-04', '2025-03-10', 'account', 'n:标准投放汇总', 8, ''),
             ('ad', 'S2', '2025-03-04', '2025-03-10', 'account', 'n:标准投放汇总', 31, ''),
             ('ad', 'S4', '2025-03-04', '2025-03-10', 'account', 'n:千川整体消耗', 2, ''))");
  EXPECT_EQ(summary("")["totals"]["cost"], 42.0);
  EXPECT_EQ(summary("")["window"], true);
  EXPECT_EQ(each(summary("")["series"], "cost"), "[28.0, 11.5]"_json);
}

TEST_F(AdReports, AWindowIsAsLastShownThenAsSealedThenSummed) {
  spend("S1", 8, "account", TOTAL, 1);
  for (const double cost : {10, 10, 10, 12}) ingest_days(FROM, TODAY, test::account_card(cost));
  ingest_days(FROM, TODAY, test::account_card(5), {{"url", "/get_summary_info"}});
  const auto expect = [&](double cost) {
    EXPECT_EQ(summary()["totals"]["cost"], cost);
    EXPECT_EQ(summary("")["totals"]["cost"], cost);
    EXPECT_EQ(summary()["window"], true);
    EXPECT_EQ(each(summary()["series"], "cost"), "[1.0]"_json);
    EXPECT_EQ(each(details({.shop_id = "S1"})["rows"], "cost"), Json(JsonArray{cost, 5.0}));
  };
  time.advance(21600);
  expect(12);
  time.advance(1);
  expect(10);
  EXPECT_EQ(qc_summary(ads, "ad", "S1", "2025-03-05", "")["totals"]["cost"], 1.0);
  EXPECT_EQ(details({.date_from = "2025-03-05"})["window"], Json());
}

TEST_F(AdReports, WindowRowsLookAlikeFromMemoryAndFromTheStore) {
  ingest_days(FROM, TODAY, R"({"adInfos": [{"id": 1, "name": "Cup", "budget": 100000}],
      "adStatsMap": {"2": {"metrics": {"statCost": 9}}, "1": {"metrics": {"statCost": 1.005,
          "roi": 2, "settleAmount": 0, "settleCount": 2.9}}}})"_json);
  for (int source = 0; source < 2; ++source, time.advance(21601)) {
    EXPECT_EQ(dump_json(details({.shop_id = "S1", .q = "cU", .scope = "material"})),
              dump_json(R"({"rows": [{"shop_id": "S1", "scope": "ad", "scope_id": "1",
        "scope_name": "Cup", "cost": 1.005, "impressions": null, "clicks": null,
        "conversions": null, "orders": null, "gmv": null, "roi": 2.0, "budget": 1.0, "net_gmv": 0.0,
        "net_orders": 2, "net_roi": null, "refund_1h": null, "image": ""}],
        "total": 1, "from": "2025-03-04", "to": "2025-03-10", "window": true})"_json));
    EXPECT_EQ(each(details({.shop_id = "S1", .limit = 1})["rows"], "scope_id"), R"(["2"])"_json);
    EXPECT_EQ(details({.shop_id = "S1", .scope = "account"})["total"], 0);
  }
}

TEST_F(AdReports, APlansDaysAreSummedAndItShowsItsProduct) {
  day("S1", 9, "ad", "1", R"({"cost": 300.0, "net_roi": 1.0, "clicks": 2.0, "budget": 50.0})"_json);
  day("S1", 8, "ad", "1", R"({"cost": 100.0, "net_roi": 2.0, "clicks": 1.0, "roi": 4.0,
                              "budget": 20.0, "bid_type": "放量投放", "net_gmv": 0.0})"_json);
  spend("S1", 7, "ad", "3", 5);
  spend("S1", 8, "ad", "2", 5);
  test::run_sql(db, R"(
      UPDATE qc_daily SET metrics=json_remove(metrics, '$.roi');
      INSERT INTO products(product_id, image_path, image_url, batch_date, created_at, updated_at)
      VALUES ('P', 'p.jpg', 'http://far/p', '', '', ''), ('Q', '', 'http://far/q', '', '', ''))");
  qc_plan_bind(db, "P", "1 on 9", "", {});
  qc_plan_bind(db, "Q", "2 on 8", "", {});

  const Json lines = details({})["rows"];
  EXPECT_EQ(dump_json(lines.items().at(0)), dump_json(R"({"scope": "ad", "scope_id": "1",
      "scope_name": "1 on 9", "shop_id": "S1", "cost": 400.0, "impressions": 0, "clicks": 3,
      "conversions": 0, "orders": 0, "gmv": 0.0, "net_gmv": null, "net_orders": null,
      "budget": 50.0, "bid_type": "放量投放", "roi": 1.0, "net_roi": 1.25, "refund_1h": null,
      "image": "/files/products/p.jpg"})"_json));
  EXPECT_EQ(each(lines, "image"), R"(["/files/products/p.jpg", "", "http://far/q"])"_json);
  EXPECT_EQ(each(details({.q = "2 %8"})["rows"], "scope_id"), R"(["2"])"_json);
}

TEST_F(AdReports, NoDayDropsOutOfALargeReport) {
  test::run_sql(db, R"(
      WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<6999)
      INSERT INTO qc_daily(kind, shop_id, stat_date, scope, scope_id, cost, updated_at)
      SELECT 'ad', 'S1', date('2025-03-04', (i%7) || ' days'), 'ad', i/7, i/7, '' FROM n)");
  EXPECT_EQ(each(details({.limit = 2})["rows"], "cost"), "[6993.0, 6986.0]"_json);
}

TEST_F(AdReports, ShopDataIsListedDayByDay) {
  day("S1", 8, "product", "1", R"({"gmv": 5.0})"_json, "compass");
  EXPECT_EQ(qc_summary(ads, "compass", "", "", "")["totals"]["gmv"], 5.0);
  day("S1", 9, "overview", "", R"({"visitors": 7.0})"_json, "compass");
  EXPECT_EQ(qc_summary(ads, "compass", "", "", "")["totals"]["gmv"], 0.0);
  EXPECT_EQ(dump_json(details({.kind = "compass", .limit = 1})["rows"]),
            dump_json(R"([{"stat_date": "2025-03-09", "shop_id": "S1", "scope": "overview",
      "scope_id": "", "scope_name": " on 9", "cost": null, "impressions": null, "clicks": null,
      "conversions": null, "orders": null, "gmv": null, "roi": null, "visitors": 7,
      "updated_at": "2025-03-10 12:00:00", "metrics": {"visitors": 7.0}}])"_json));
}

TEST_F(AdReports, EveryShopHasARow) {
  qc_shops_upsert(db, "idle", "闲店", "");
  day("S1", 8, "ad", "1", R"({"cost": 100.0, "roi": 2.0, "net_orders": 0.4})"_json);
  day("S1", 9, "ad", "1", R"({"cost": 100.0, "roi": 9.0, "orders": 2.0})"_json);
  day("", 9, "campaign", "1", R"({"cost": 0.0, "gmv": 3.0})"_json);
  day("", 9, "material", "1", R"({"cost": 0.0, "gmv": 3.0})"_json);
  test::run_sql(db, R"(
      UPDATE qc_daily SET metrics='[]' WHERE roi=9;
      INSERT INTO qc_shop_state VALUES ('S1', 0, ''), ('unknown', 5, ''))");
  const Json shops = qc_shop_rows(db, "", "")["rows"];
  EXPECT_EQ(dump_json(shops.items().at(0)), dump_json(R"({"shop_id": "S1", "shop_name": "S1",
      "balance": 0.0, "cost": 200.0, "gmv": 0.0, "net_gmv": null, "orders": 2, "net_orders": 0,
      "impressions": 0, "clicks": 0, "roi": 1.0, "net_roi": null, "refund_1h": null})"_json));
  EXPECT_EQ(each(shops, "shop_name"), R"(["S1", "（未登记店铺）", "闲店"])"_json);
  EXPECT_EQ(each(shops, "balance"), "[0.0, null, null]"_json);
  EXPECT_EQ(each(shops, "gmv"), "[0.0, 3.0, 0.0]"_json);
}

TEST_F(AdReports, ADayIsFinalOnceCapturedAfterItEnded) {
  time.set("2025-03-08 23:59:59");
  for (const int date : {4, 5, 7, 8}) spend("S1", date, "account", TOTAL, 1);
  time.set("2025-03-10 00:00:05");
  for (const int date : {6, 8, 9}) spend("S1", date, "ad", "1", 1);
  for (const int date : {4, 5, 6, 7, 8, 9, 10}) spend("S2", date, "ad", "1", 1);
  spend("S3", 1, "ad", "1", 1);
  EXPECT_EQ(qc_freshness(db, "ad", FROM, TODAY), R"({"ok": true, "kind": "ad",
      "from": "2025-03-04", "to": "2025-03-10", "winMissing": null, "shops": [
      {"shopId": "S1", "stale": ["2025-03-06", "2025-03-08", "2025-03-09", "2025-03-10"],
       "earliest": "2025-03-06", "to": "2025-03-10"},
      {"shopId": "S2", "stale": ["2025-03-10"], "earliest": "2025-03-10", "to": "2025-03-10"}]})"_json);

  ingest_days(FROM, "2025-03-09", test::account_card(1), {{"shopId", "S2"}});
  EXPECT_EQ(qc_freshness(db, "ad", "2025/3/4", "2025/3/9")["winMissing"], R"(["S1", "S3"])"_json);
  EXPECT_EQ(qc_freshness(db, "ad", "", "2025/3/9")["winMissing"], Json());
  EXPECT_EQ(qc_last_ingest(db, "ad", "account")["shops"], R"([
      {"shopId": "S1", "last": "2025-03-08 23:59:59"},
      {"shopId": "S2", "last": "2025-03-10 00:00:06"}])"_json);
  EXPECT_EQ(each(qc_last_ingest(db, "ad", "")["shops"], "last"),
            R"(["2025-03-10 00:00:05", "2025-03-10 00:00:06", "2025-03-10 00:00:05"])"_json);
}

TEST_F(AdReports, GapsAreThoseOfTheHistory) {
  for (const char* shop : {"S2", "S1"}) qc_shops_upsert(db, shop, "", "");
  const fs::path file = root.write("data/qc-hist.db", std::string(4096, 'x'));
  EXPECT_EQ(each(qc_patrol_gaps(ads, "ad", 0)["shops"], "planMissing"),
            R"([["2025-03-09"], ["2025-03-09"]])"_json);
  EXPECT_THAT(log("qc-hist.log"), HasSubstr("qc-hist 缺口查询失败: "));
  remove_file(file);

  for (const char* date : {"2025-03-08", "2025-03-09"}) {
    ingest_day(date, JsonArray{test::account_card(1), test::plan_list({{1, 1}})});
  }
  ingest_day("2025-03-08", test::account_card(1), {{"shopId", "S2"}});
  test::run_sql(db, "DELETE FROM qc_daily");
  EXPECT_EQ(qc_patrol_gaps(ads, "ad", 2), R"({"ok": true, "kind": "ad", "from": "2025-03-08",
      "to": "2025-03-09", "days": 2, "shops": [{"shopId": "S2", "accMissing": ["2025-03-09"],
      "planMissing": ["2025-03-08", "2025-03-09"]}]})"_json);
  EXPECT_EQ(qc_patrol_gaps(ads, "ad", 90)["days"], 60);
}

using AdReportsDeathTest = AdReports;

// In a process of its own, since it changes the time zone.
TEST_F(AdReportsDeathTest, ADayOf23HoursIsStillADay) {
  const auto first_days = [&] {
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    tzset();
    time.set("2025-03-10 12:00:00");
    const JsonObject gaps = qc_patrol_gaps(ads, "ad", 2);
    fmt::print(
        stderr, "{}",
        dump_json(JsonArray{qc_freshness(db, "ad", "", "")["from"], gaps["from"], gaps["to"]}));
    std::_Exit(0);
  };
  EXPECT_EXIT(first_days(), testing::ExitedWithCode(0),
              R"("2025-03-04", "2025-03-08", "2025-03-09")");
}

}  // namespace
}  // namespace tesmar::store
