/*
 * Checks how ad reports in several JSON shapes become uniform rows, balances and video records.
 * Most tests feed a literal body to one parser and compare the whole result, so a dropped, added
 * or reordered row fails along with a wrong value. Fixtures mix good entries with near misses that
 * must leave no trace: placeholders, nulls, wrong types, missing ids. Rows are flattened to JSON
 * arrays first, and a nesting helper builds the bodies that probe depth limits.
 */
#include "store/ads/parsing/account_rows.h"
#include "store/ads/parsing/balance.h"
#include "store/ads/parsing/card_rows.h"
#include "store/ads/parsing/dims_rows.h"
#include "store/ads/parsing/generic_rows.h"
#include "store/ads/parsing/material_rows.h"
#include "store/ads/parsing/plan_rows.h"
#include "store/ads/parsing/video_rows.h"
#include "store/ads/parsing/walk.h"
#include "support/basics.h"

namespace tesmar::store {
namespace {

// Not shaped like a date on purpose of comparison: wherever it turns up in an expected row, the
// parser fell back to the caller's day instead of reading one from the body.
const std::string DEFAULT = "default day";

// Each row as [date, id, name, metrics].
Json shown(const AdRows& rows) {
  // Only four fields are copied, so id_kind and dateless never show in a comparison and need
  // assertions of their own.
  JsonArray list;
  for (const AdRow& row : rows)
    list.emplace_back(JsonArray{row.date, row.id, row.name, row.metrics});
  return list;
}

// Wraps the value in exactly that many single-element arrays; zero levels returns it unchanged.
Json buried(Json value, int levels) {
  while (levels-- > 0) value = JsonArray{value};
  return value;
}

// The first object tests precedence: "-" is passed over and cost comes from "SPEND" as 1234.5, an
// ad_id of 0 gives way to id, and title is trimmed and beats name. Its nested day becomes a
// separate row whose five-digit id comes out empty. In the "day" object the metrics of both
// children merge, with gmv staying 9 rather than 1. The thirty-digit adId must keep every digit,
// which no 64-bit integer or double could do.
TEST(AdParsing, AnObjectIsARowWithAMetricAndADate) {
  const Json body = R"([
      {"stat_date": "2026-10-17", "cost": "-", "Spend": 1, "SPEND": "1,234.5", "charge": 9,
       "ad_id": 0, "id": 1234567, "name": "b", "title": " a ",
       "days": [{"date": "2026/1/2", "id": "12345", "点击": 4}]},
      {"2026-10-18": {"cost": 3, "clicks": 4}},
      {"day": "2026-10-19", "a": {"成交GMV": 9}, "b": {"gmv": 1, "uv": 2}},
      {"Cost": {"Value": 5}},
      {"adId": 123456789012345678901234567890, "cost": 2},
      {"cost": 3}, {"campaign_id": 1, "cost": 3}, {"date": "2026-10-17"}])"_json;
  const AdRows rows = find_qc_rows(body, DEFAULT, true);
  ASSERT_EQ(shown(rows), R"([
      ["2026-10-17", "1234567", "a", {"cost": 1234.5}],
      ["2026-01-02", "", "", {"clicks": 4.0}],
      ["2026-10-18", "", "", {"cost": 3.0, "clicks": 4.0}],
      ["2026-10-19", "", "", {"gmv": 9.0, "visitors": 2.0}],
      ["default day", "", "", {"cost": 5.0}],
      ["default day", "123456789012345678901234567890", "", {"cost": 2.0}]])"_json);
  EXPECT_EQ(rows[0].id_kind, IdKind::row);
  // Row 3 found its date under "day"; row 4 had none, so the flag records that its day is the
  // fallback.
  EXPECT_TRUE(!rows[3].dateless && rows[4].dateless);
  EXPECT_EQ(find_qc_rows(body, DEFAULT, false).size(), 5);
}

// Pins both limits from each side: 1000 matching rows are cut to 600, and an object under 12
// arrays is found while one under 13 is not.
TEST(AdParsing, SearchesAreBounded) {
  const Json day = R"({"date": "2026-10-17", "Cost": 1})"_json;
  EXPECT_EQ(find_qc_rows(JsonArray(1000, day), DEFAULT, false).size(), 600);
  EXPECT_EQ(find_qc_rows(buried(day, 12), DEFAULT, false).size(), 1);
  EXPECT_EQ(find_qc_rows(buried(day, 13), DEFAULT, false).size(), 0);
  EXPECT_EQ(qc_find_node(buried(day, 13), "cost"), nullptr);
  const Json body = JsonArray{R"({"cost": "5"})"_json, day, R"({"cost": 7})"_json};
  // The string "5" does not count as a cost, the key matches despite its capital, and the first
  // hit wins over the later 7. Comparing addresses proves the result points into body, so it is
  // valid only while body lives.
  EXPECT_EQ(qc_find_node(body, "cost"), &body.items()[1].as_object());
}

TEST(AdParsing, AccountCards) {
  // The outer totalMetrics is a number, so the search must carry on down to the nested one. There
  // statCost is discarded because its valueStr is "-", even though value is 1, and statCostForRoi2
  // supplies 20.5 ahead of the plain stat_cost of 7.
  const Json summary = R"({"totalMetrics": 1, "data": {"TotalMetrics": {"Metrics": {
      "statCost": {"value": 1, "valueStr": "-"}, "statCostForRoi2": {"value": 20.5},
      "stat_cost": 7, "unknown": 1}}}})"_json;
  EXPECT_EQ(qc_pmc_summary_row(summary, DEFAULT, "n").value().metrics, R"({"cost": 20.5})"_json);
  EXPECT_FALSE(qc_pmc_summary_row(R"({"totalMetrics": {"metrics": []}})"_json, DEFAULT, "n"));

  // Both levels hold a totals object; the expected 8 can only come from the inner one. Seven
  // wrapping arrays are still searched, eight are not.
  const Json totals = R"({"totals": {"stat_cost_for_roi2": {"Value": 1}, "x": 2, "Totals": {
      "STAT_COST_FOR_ROI2": {"Value": 8}, "total_order_settle_count_for_roi2_1h": {"Value": 3},
      "totalPrepayAndPayOrderRoi2": {"Value": 2}}}})"_json;
  EXPECT_EQ(qc_stat_totals_row(buried(totals, 7)).value().metrics,
            R"({"cost": 8.0, "orders": 3.0})"_json);
  EXPECT_FALSE(qc_stat_totals_row(buried(totals, 8)));
  // A null cost yields no row at all, even with another figure present.
  EXPECT_FALSE(qc_stat_totals_row(R"({"Totals": {"stat_cost_for_roi2": {"Value": null},
      "total_prepay_and_pay_order_roi2": {"Value": 2}}})"_json));
}

// A plan's id is its map key unless dimensions name one, so "x" becomes 2. Zero cost keeps plan 3,
// while plan 4 has no cost and is dropped. Budgets are divided by 100,000: 38542000 gives 385.42.
// Plan 2 loses its "-" budget and its too-small createTime, and gets no roi_goal beside a null
// ecpRoi2Goal.
TEST(AdParsing, PlansAreJoinedWithTheirSettings) {
  const Json body = R"({"adStatsMap": {
        "1": {"metrics": {"statCost": {"value": 10}}},
        "x": {"metrics": {"statCost": 20}, "dimensions": {"adId": {"ValueStr": "2"}}},
        "3": {"metrics": {"statCost": 0}},
        "4": {"metrics": {"clickCnt": 1}},
        "totalMetrics": {"metrics": {"statCost": 30}}},
      "AdInfos": [
        {"id": 1, "name": "甲", "budget": 38542000, "roiGoal": 2.5, "smartBidType": "7",
         "adDeliveryName": " 投放中 ", "createTime": 1700000000000},
        {"id": "2", "budget": "-", "ecpRoi2Goal": null, "roiGoal": 2.5, "smartBidType": 2,
         "createTime": 100000000},
        {"id": "5", "smartBidType": "x"}, {"id": "", "smartBidType": 9}],
      "pagination": {"pageSize": "20"}})"_json;
  EXPECT_EQ(shown(qc_plan_rows(body, DEFAULT)), R"([
      ["default day", "1", "甲", {"cost": 10.0, "budget": 385.42, "roi_goal": 2.5,
          "bid_type": "放量投放", "delivery_status": "投放中", "create_ts": 1700000000000}],
      ["default day", "2", "", {"cost": 20.0, "bid_type": "控成本投放"}],
      ["default day", "3", "", {"cost": 0.0}]])"_json);
  const PlanPage page = qc_ad_infos(body);
  // Plan 5 has no statistics and so no row above, yet its id is still listed; the blank id is
  // skipped.
  EXPECT_THAT(page.ids, ElementsAre("1", "2", "5"));
  // Ascending, not in body order (7 came first). "x" is no number, and the 9 belongs to the entry
  // with a blank id.
  EXPECT_THAT(page.bids, ElementsAre(2, 7));
  EXPECT_EQ(page.page_size, 20);
}

// Play info arrives as JSON inside a string and is parsed a second time; an unreadable duration
// becomes 0. The row with id 7.5 and the one without metrics are left out.
TEST(AdParsing, MaterialsCarryTheirVideo) {
  const Json body = R"({"data": {"statsData": {"rows": [
      {"metrics": {"statCost": {"value": null, "valueStr": "-"}, "statCostForRoi2": {"value": 12.5}},
       "dimensions": {"materialId": {"value": " 71 "}, "roi2MaterialVideoName": {"valueStr": "片"},
         "roi2MaterialStatus": {"value": 1, "valueStr": "投放中"}, "roi2MaterialVideoType": 3,
         "roi2MaterialVideoPlayInfo":
           "{\"VideoId\": \"v\", \"CoverImage\": {\"WebUrl\": \"u\"}, \"VideoDuration\": \"x\"}"}},
      {"metrics": {"statCost": 1}, "dimensions": {"materialId": 7.5}},
      {"dimensions": {"materialId": 72}}]}}})"_json;
  EXPECT_EQ(shown(qc_material_rows(body, DEFAULT)), R"([["default day", "71", "片", {"cost": 12.5,
      "video_id": "v", "cover_url": "u", "video_duration": 0, "material_status": "投放中",
      "material_type": "3"}]])"_json);

  // Half a million unclosed brackets would exhaust the stack of an unbounded recursive parser. The
  // row must survive with its cost, just without video fields.
  const JsonObject bottomless{
      {"metrics", R"({"statCost": 1})"_json},
      {"dimensions",
       JsonObject{{"materialId", 7}, {"roi2MaterialVideoPlayInfo", std::string(500'000, '[')}}}};
  const JsonObject report{{"statsData", JsonObject{{"rows", JsonArray{bottomless}}}}};
  EXPECT_EQ(shown(qc_material_rows(report, DEFAULT)),
            R"([["default day", "7", "", {"cost": 1.0}]])"_json);
}

// Totals come first, with roi 1659 / 19.83 = 83.6611 and refund_1h 100 - 86.21 = 13.79. The last
// row has a refund amount, so its rate is 10 / 30 = 33.33 instead of 100 - 100, and zero cost
// leaves roi out. The hourly row and the undated one are skipped.
TEST(AdParsing, AStatisticsQueryGivesPlanAndAccountRows) {
  const Json body = R"({"Rows": [
      {"Dimensions": {"adId": {"ValueStr": "1800000000000001"}, "d": {"ValueStr": "2026-10-17"}},
       "Metrics": {"stat_cost": {"Value": 5}, "pay_order_gmv": {"Value": 9}}},
      {"Dimensions": {"d": {"ValueStr": "2026-10-17"}, "stat_time_hour": {"Value": 3}},
       "Metrics": {"stat_cost": 1}},
      {"Dimensions": {"adId": {"Value": 2}}, "Metrics": {"stat_cost": 1}},
      {"Dimensions": {"d": {"ValueStr": "2026-10-17"}},
       "Metrics": {"stat_cost": 0, "gmv": 30, "settle_amount_rate": 100, "refund_gmv": 10}}],
    "Totals": {"stat_cost": {"Value": 19.83}, "pay_order_gmv": {"Value": 1659},
               "settle_amount_rate": {"Value": 86.21}}})"_json;
  EXPECT_EQ(shown(qc_dims_rows(body, "2026-10-17")), R"([
      ["2026-10-17", "", "千川整体消耗",
       {"cost": 19.83, "gmv": 1659.0, "roi": 83.6611, "settle_rate": 86.21, "refund_1h": 13.79}],
      ["2026-10-17", "1800000000000001", "", {"cost": 5.0, "gmv_no_coupon": 9.0}],
      ["2026-10-17", "", "千川整体消耗", {"cost": 0.0, "gmv": 30.0, "settle_rate": 100.0,
       "refund_gmv_1h": 10.0, "refund_1h": 33.33}]])"_json);
  EXPECT_EQ(qc_dims_rows(body, "2026-10-18").size(), 2) << "the totals are another day's";
}

// Unit 3 divides by 100, so 123456 gives 1234.56, but "12%" stays 12. The pay_amt card fills gmv;
// the card actually called gmv appears only as raw_gmv, and the unit 6 card is dropped.
TEST(AdParsing, CardsMakeOneOverviewRow) {
  const Json body = R"({
      "more": {"gmv": {"index_value": {"value": {"unit": 3, "value": 1}}}},
      "PAY_AMT": {"Index_Value": {"Value": {"unit": 3.0, "value": 123456}}},
      "share": {"index_value": {"value": {"unit": "3", "value": "12%"}}},
      "uv": {"index_value": {"value": {"unit": 6, "value": 5}}}})"_json;
  EXPECT_EQ(qc_card_rows(body, DEFAULT).value().metrics,
            R"({"gmv": 1234.56, "raw_pay_amt": 1234.56, "raw_share": 12.0, "raw_gmv": 0.01})"_json);
}

TEST(AdParsing, TheBalanceIsTheOneThatTheConsoleShows) {
  // Entry "9" wins over "1" even when its valid amount is 0; only a null there falls back to
  // total. 267500 / 100000 is 2.675, which a double holds slightly low, hence 2.67. Without
  // entries, a zero totalBalanceValid yields to totalBalance, and two zeros mean no balance.
  const Json cases = R"([
      [{"balanceInfos": {"1": {"valid": 6015000}, "9": {"valid": "28,315,000"}}}, 283.15],
      [{"balanceInfos": {"1": {"valid": 6015000}, "9": {"valid": 0}}, "totalBalance": 5}, 0.0],
      [{"balanceInfos": {"9": {"valid": null, "total": 267500}}}, 2.67],
      [{"balanceInfos": [], "totalBalanceValid": 0.0, "totalBalance": 38542000}, 385.42],
      [{"totalBalanceValid": 0, "totalBalance": 0}, null]])"_json;
  for (const Json& one : cases.items()) {
    EXPECT_EQ(Json(qc_balance(JsonObject{{"data", one.items()[0]}})), one.items()[1]) << one;
  }
}

// An empty video_id falls through to videoId, but a blank " " does not, and a null video_duration
// hides videoDuration. The second "2" is a duplicate, 1.5 is no id, and "4" lacks a title.
TEST(AdParsing, VideosBelongToAProduct) {
  const Json body = R"([
      {"video_id": 7301234567890123456, "video_title": 456, "video_duration": " 30 ",
       "in": {"video_id": "", "videoId": "2", "videoTitle": "b", "product_id": 456,
              "video_duration": null, "videoDuration": 30}},
      {"video_id": "2", "video_title": "again"}, {"video_id": 1.5, "video_title": "x"},
      {"video_id": " ", "videoId": "3", "video_title": "x"}, {"video_id": "4"}])"_json;
  JsonArray found;
  for (const ListenedVideo& video : qc_video_rows(body, "/p?productId=123")) {
    found.emplace_back(JsonArray{video.video_id, video.title, video.duration, video.product_id});
  }
  EXPECT_EQ(Json(found),
            R"([["7301234567890123456", "456", 30, "123"], ["2", "b", null, "456"]])"_json);
  // Without productId in the address, only the video carrying its own product_id remains.
  EXPECT_EQ(qc_video_rows(body, "/p").size(), 1);
}

}  // namespace
}  // namespace tesmar::store
