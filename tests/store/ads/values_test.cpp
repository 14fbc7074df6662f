#include "store/ads/parsing/values.h"

#include "store/ads/parsing/metric_names.h"
#include "store/ads/parsing/request.h"
#include "support/basics.h"

namespace tesmar::store {
namespace {

// Each case is [input, expected].
void check(const Json& cases, const std::function<Json(const Json&)>& function) {
  for (const Json& one : cases.as_array()) {
    EXPECT_EQ(function(one.items()[0]), one.items()[1]) << one.items()[0];
  }
}

TEST(AdValues, Numbers) {
  check(R"([[12, 12.0], [0.123456, 0.1235], [2.00005, 2.0], [0.00025, 0.0003], [0, 0.0],
      ["1,234.56", 1234.56], ["￥12.30", 12.3], [" ¥ 8", 8.0], ["12.5％", 12.5], ["-5", -5.0],
      ["1 234", 1234.0], [true, null], [null, null], [[], null], ["", null], ["--", null],
      ["无", null], ["N/A", null], ["12万", null], ["nan", null], ["inf", null], ["1e999", null],
      [{"Value": 123, "ValueStr": "1"}, 123.0], [{"Value": 9, "ValueStr": " 无"}, null],
      [{"value": "123"}, null], [{"value_str": "1,200"}, 1200.0], [{"ValueStr": {"Value": 5}}, 5.0],
      [{"Value": true, "valueStr": "7"}, 7.0], [{}, null]])"_json,
        qc_num);
}

TEST(AdValues, Dates) {
  check(R"([["2026/10/17 00:00:00", "2026-10-17"], [" 2026年1月5日", "2026-01-05"],
      ["2026.13-45", "2026-13-45"], ["2026年10年17", ""], ["10/17/2026", ""], ["20261017", ""],
      ["1792238400.5", ""], [999999999, ""], [4102444801, ""], [1000000000000, ""], [true, ""],
      ["123456789012345678901234567890", ""], [null, ""]])"_json,
        qc_date);
  const auto late = static_cast<int64_t>(parse_time("2026-10-17 23:59:59").value());
  for (const Json& epoch :
       JsonArray{late, late * 1000 + 999, std::to_string(late), static_cast<double>(late) + 0.9}) {
    EXPECT_EQ(qc_date(epoch), "2026-10-17") << epoch;
  }
}

TEST(AdValues, CompoundKeysKeepTheirBasesApart) {
  check(R"([["totalPrepayAndPayOrderRoi2", "roi"], ["totalPrepayAndPaySettleRoi21H", "net_roi"],
      ["totalRefundOrderGmvForRoi21HRate", "refund_1h"], ["settleRefundRate", "refund_1h"],
      ["totalRefundOrderGmvForRoi21H", "refund_gmv_1h"], ["stat-cost_for_roi2", "cost"],
      ["orderSettleAmountRateForRoi2", "settle_rate"], ["orderSettleAmountForRoi2", "net_gmv"],
      ["orderSettleCountForRoi2", "net_orders"], ["productShowCountForRoi2", "impressions"],
      ["productClickCountForRoi2", "clicks"], ["productEcpmForRoi2", "cpm"],
      ["payOrderGmvIncludeCouponForRoi2", "gmv"], ["pay_order_gmv_for_roi2", "gmv_no_coupon"],
      ["orderGmvCount", "gmv"], ["payOrderCountForRoi2", "orders"], ["statCostForOverallRoi2", ""],
      ["settleCountRateForRoi2", ""], ["costPerPayOrderForRoi2", ""], ["subsidyForRoi2", ""],
      ["comissionForRoi2", ""], ["productCvrRate", ""], ["cost", ""], ["orders", ""]])"_json,
        [](const Json& key) { return qc_fuzzy_canon(key.as_text()); });
}

TEST(AdRequest, TheAddressNamesADay) {
  check(R"([["?startDate=2026-10-01&endDate=2026/10/17+00:00:00", "2026-10-17"],
      ["?endDate=&startDate=2026-10-01", "2026-10-01"],
      ["?date=2026-10-05&endDate=2026-10-01&ENDDATE=2026%2D10%2D17", "2026-10-17"],
      ["?enddate=yesterday&stat_date=2026-10-03", "2026-10-03"],
      ["?endTime=2026-10-17", ""], ["/p#x?enddate=2026-10-17", ""]])"_json,
        [](const Json& url) { return qc_date_from_url(url.as_text()); });
  check(R"([["?startDate=2026-10-01&endDate=2026-10-17", "2026-10-01 2026-10-17"],
      ["?date=2026-10-05&start_date=2026-10-01&endDate=", "2026-10-01 2026-10-05"],
      ["?startDate=2026-10-17&endDate=2026-10-01", "2026-10-17 2026-10-01"],
      ["?endDate=2026-10-17", null], ["?startDate=2026-10-01&endTime=2026-10-17", null]])"_json,
        [](const Json& url) {
          const auto window = qc_window_from_url(url.as_text());
          return window ? Json(window->from + " " + window->to) : Json();
        });
  EXPECT_EQ(qc_url_param("?id&%69d=0&ID=a+b=%E5%95%86&id=2", "Id"), "a b=商");
  EXPECT_EQ(qc_url_param("?id=&id=2", "id"), "");
}

TEST(AdRequest, TheBodyNamesAWindowAndABidType) {
  check(R"([[{"f": [{"start_time": "2026-10-20 00:00:00", "end_date": "2026-10-26 23:59"}]},
       "2026-10-20 2026-10-26"],
      [{"StartTime": "2026-10-20", "EndTime": "2026-10-14"}, "2026-10-20 2026-10-14"],
      [{"start_time": "x", "f": {"starttime": "2026-1-1", "endtime": "2026-1-2"}},
       "2026-01-01 2026-01-02"],
      [{"starttime": "", "endtime": "", "f": {"starttime": "2026-1-1", "endtime": "2026-1-2"}}, null],
      [{"StartDate": "2026-10-20", "EndDate": "2026-10-26"}, null]])"_json,
        [](const Json& request) {
          const auto window = qc_req_range(request);
          return window ? Json(window->from + " " + window->to) : Json();
        });
  check(R"([[{"SMARTBIDTYPE": 0}, 0], [{"smartBidType": "7.0", "a": {"smartBidType": "7"}}, 7],
      [{"smartBidType": -1, "a": {"smartBidType": 7}}, -1],
      [{"a": {"smartBidType": -1}, "b": {"smartBidType": 7.9}}, 7], [null, -1],
      [[[[[[[[[{"smartBidType": 1}]]]]]]]], 1], [[[[[[[[[[{"smartBidType": 1}]]]]]]]]], -1]])"_json,
        qc_req_usbt);
  JsonArray filters(50);
  filters.push_back(R"({"smartBidType": 1})"_json);
  EXPECT_EQ(qc_req_usbt(filters), NO_BID_TYPE);
}

TEST(AdRequest, TheAddressAndTheRequestNameDaysUnderAnyNameOfADay) {
  check(R"([[["/list?endDate=2026-10-17", {"start_time": "2026-10-17 00:00:00",
                                           "end_time": "2026-10-17 23:59:59"}], "2026-10-17"],
      [["/list?endDate=2026-10-16&END_DATE=2026-10-17", null], "2026-10-16 2026-10-17"],
      [["/list?%64ate=2026-10-16", {"f": [{"stat_date": "2026-10-17"}], "startTime": 1792238400000}],
       "2026-10-16 2026-10-17"],
      [["/list", {"date": ["2026-10-16", "2026-10-17"]}], "2026-10-16 2026-10-17"],
      [["/list?date=", {"date": "", "day": "2026-10-17", "statDate": "x", "start_time": {}}], ""],
      [["/list", {"date": {"start_date": "2026-10-16", "end_date": "2026-10-17"}}],
       "2026-10-16 2026-10-17"],
      [["/list?date=%5B%222026-10-16%22%5D", {"statDate": [{"day": "2026-10-17"}]}],
       "2026-10-16 2026-10-17"],
      [["/list", {"end_date": "2026-10-17~2026-10-16", "date": "[1792238400]"}],
       "2026-10-16 2026-10-17"]
      ])"_json,
        [](const Json& asked) {
          const std::set<std::string> days =
              qc_named_days(asked.items()[0].as_text(), asked.items()[1]);
          return Json(fmt::format("{}", fmt::join(days, " ")));
        });
}

// Gives what the listing asks, then the page's number, offset and size, and its index and token.
TEST(AdRequest, AWholeListIsAskedForByItsDaysPagesOrderLaneAndAccountAlone) {
  check(R"([[["/list", {}], " 0 - 0"],
      [["/list?aavid=17&endDate=2026-10-17&page=3&x=", {"page_no": 2, "Page-Size": 10,
         "filter": {"keyword": "", "ids": [], "status": null},
         "order": {"field": "cost", "type": 1}, "smartBidType": 0}],
       "aavid=17&enddate=2026-10-17&order={\"field\": \"cost\", \"type\": 1}&smartbidtype=0 3 - 10"],
      [["/list?keyword=%E6%9D%AF", {}], null], [["/list?ad_name=", {"search": "cup"}], null],
      [["/list", {"filter": {"status": ["DELIVERY_OK"]}}], null],
      [["/list", {"campaign_id": 5}], null], [["/list", {"onlyMine": false}], null],
      [["/list", {"a": {"b": {"c": {"d": {"e": {"f": {"g": {"page": 1}}}}}}}}], " 1 - 0"],
      [["/list", {"a": {"b": {"c": {"d": {"e": {"f": {"g": {"h": {"page": 1}}}}}}}}}], null],
      [["/list?offset=20&limit=10", {}], " 0 20 10"],
      [["/list?cursor=30&limit=10", {}], " 0 30 10"], [["/list", {"cursor": null}], " 0 0 0"],
      [["/list", {"pageToken": "c3", "pageIndex": 0}], " 0 - 0 index 0 token c3"],
      [["/list", {"page": {"no": "2", "size": 5}}], " 2 - 5"],
      [["/list", {"pagination": {"currentPage": 4, "pageSize": 5}}], " 4 - 5"],
      [["/list", {"fields": ["stat_cost", "ad_name"], "metrics": "stat_cost",
                  "order_by": {"stat_cost": "DESC"}, "sort": [{"field": "roi", "order": "asc"}]}],
       "fields=[\"stat_cost\", \"ad_name\"]&metrics=stat_cost&orderby={\"stat_cost\": \"DESC\"}&sort=[{\"field\": \"roi\", \"order\": \"asc\"}] 0 - 0"]])"_json,
        [](const Json& request) {
          const auto listing = qc_req_listing(request.items()[0].as_text(), request.items()[1]);
          if (!listing) return Json();
          const PagePlace& place = listing->place;
          std::string told =
              fmt::format("{} {} {} {}", listing->asked, place.number.value_or(0),
                          place.offset ? std::to_string(*place.offset) : "-", place.size);
          if (place.index) told += fmt::format(" index {}", *place.index);
          if (!place.token.empty()) told += " token " + place.token;
          return Json(told);
        });
}

// Paging members hold numbers, column and order members names and directions; the console's and
// the client's own members are set aside where they put them, and nowhere else.
TEST(AdRequest, AMemberNarrowsByWhatItHoldsAndWhereItIs) {
  for (const auto& [url, request, narrows] :
       std::initializer_list<std::tuple<const char*, Json, bool>>{
           {"", R"({"page": {"no": 1, "size": 10, "keyword": "保温杯"}})"_json, true},
           {"", R"({"page": "first"})"_json, true},
           {"", R"({"pageSize": -1})"_json, true},
           {"", R"({"metrics": [{"field": "stat_cost", "operator": "GT", "value": 100}]})"_json,
            true},
           {"", R"({"fields": {"ad_name": "保温杯"}})"_json, true},
           {"", R"({"order_by": "ad_name like 保温"})"_json, true},
           {"", R"({"filter": {"platform": 2}})"_json, true},
           {"", R"({"filter": {"_t": 1741579200000, "traceId": "t"}})"_json, true},
           {"", R"({"screen_width": 1920})"_json, true},
           {"?screen_width=wide", Json(), true},
           {"?cookie_enabled=maybe", Json(), true},
           {"?browser_name=%7B%22a%22%3A1%7D", Json(), true},
           {"", R"({"cursor": "a b"})"_json, true},
           {"", R"({"page": {"current": 2, "pageSize": 10}, "pageToken": "x1"})"_json, false},
           {"", R"({"sort": {"field": "stat_cost", "direction": -1}})"_json, false},
           {"", R"({"platform": 2, "_t": 1741579200000})"_json, false},
           {"?fields=ad_id,ad_name,%20stat_cost&order_by=stat_cost%20DESC,ad_id", Json(), false},
           {"?metrics=%5B%22stat_cost%22%5D&sort=%7B%22stat_cost%22%3A%22desc%22%7D", Json(),
            false},
           {"?fields=ad_name%2C%E4%BF%9D%E6%B8%A9%E6%9D%AF", Json(), true},
           {"?metrics=%5B%7B%22field%22%3A%22stat_cost%22%2C%22value%22%3A1%7D%5D", Json(), true},
           {"?device_platform=web&cookie_enabled=true&screen_width=1920&screen_height=1080"
            "&browser_language=zh-CN&browser_platform=Win32&browser_name=Mozilla"
            "&browser_version=5.0%20(Windows%20NT%2010.0%3B%20Win64)&browser_online=true"
            "&os_name=Windows&os_version=10&version_code=170400&version_name=17.4.0"
            "&pc_client_type=1&device_memory=8&cpu_core_num=12&downlink=10&effective_type=4g"
            "&round_trip_time=50",
            Json(), false},
           {"?cookie_enabled=True&screen_width=1920.0&version_code=17.4.0&engine_name=Blink"
            "&engine_version=120.0.0.0&update_version_code=170400",
            Json(), false},
           {"?engine_name=%5B1%5D", Json(), true},
       }) {
    EXPECT_EQ(!qc_req_listing(std::string("/list") + url, request), narrows)
        << url << " " << request;
  }
}

}  // namespace
}  // namespace tesmar::store
