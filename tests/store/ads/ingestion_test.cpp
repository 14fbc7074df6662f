/*
 * Feeds captured answers about ads to a store and checks what each leaves in its tables. A capture
 * is dated by its request, its address or its package, and becomes rows of a day or of a window.
 * Rows of today follow the latest capture, while past days and windows are settled by votes among
 * observations; rows of days are also copied to a history in a second database. Many tests send a
 * whole list first and a doubtful one second, so that the stored total tells whether the second
 * was believed.
 */
#include "store/ads/reports/summary.h"
#include "store/ads/shops.h"
#include "support/test_ads.h"

namespace tesmar::store {
namespace {

using test::account_card;
using test::plan_list;
using test::plan_report;

using test::TODAY;
// Two days before TODAY, so captures of it can be put to the vote, which those of today are not.
constexpr const char* PAST = "2025-03-08";

// Each capture moves the fake clock on by one second, so the expected times count the captures:
// the third is stamped 12:00:03.
struct AdIngestion : testing::Test, test::TestAds {
  Json history(const std::string& column) {
    // The main database's lock also covers the history connection here, so it is taken before the
    // query and held until the rows are copied out.
    const auto lock = db.lock();
    return ads.history.hist_conn().column<Json>("SELECT " + column + " FROM qc_hist");
  }
  std::vector<std::string> samples() const {
    std::vector<std::string> names;
    for (const fs::path& file : list_folder(root / "logs")) {
      // The text logs lie in the same folder and are left out.
      if (file.extension() == ".json") names.push_back(file.filename());
    }
    return names;
  }
  void make_fail(const std::string& statement) {
    // RAISE(ABORT) makes the chosen statement fail inside SQLite with the text "broken". The
    // trigger has a fixed name, so it must be dropped before the next one is made.
    test::run_sql(db, "CREATE TRIGGER failing BEFORE " + statement +
                          " BEGIN SELECT RAISE(ABORT, 'broken'); END");
  }

  // Each returns the spend that is stored afterwards.
  Json past_day(double cost, const Json& package) {
    // A past day is voted on by package, so each call names the package that its vote counts for.
    ingest_day(PAST, account_card(cost), {{"pkgAt", package}});
    return rows("SELECT cost FROM qc_daily").items().at(0).items()[0];
  }
  Json week(double cost) {
    ingest_days("2025-03-01", "2025-03-07", account_card(cost));
    return rows("SELECT cost FROM qc_range").items().at(0).items()[0];
  }
  Json seals_and_observations() {
    // One row with the seals first: [0, 4] means no seal and four observations.
    return rows("SELECT (SELECT COUNT(*) FROM qc_range_seal), COUNT(*) FROM qc_range_obs")
        .items()[0];
  }
};

TEST_F(AdIngestion, WhereRowsGoDependsOnHowTheCaptureIsDated) {
  // Plans and an account card in one body show for both scopes at once whether they found a date.
  JsonObject body = plan_list({{1, 5}}).as_object();
  body.update(account_card(9).as_object());
  // The end date in the address beats the package's days. Equal days in a request make a day, and
  // different ones a window, even when they run backwards. A package's days serve only as a last
  // resort: they must be one single day, they date the account but no plan, and a request that is
  // broken rules them out. The trend page gives its plans but no account row.
  const Json cases = R"([
      [{"url": "/list?endDate=2025-03-08", "pkgFrom": "2025-03-01", "pkgTo": "2025-03-07"},
       [["2025-03-08", "account"], ["2025-03-08", "ad"]]],
      [{"reqBody": " {\"start_time\": \"2025-03-07 00:00\", \"end_time\": \"2025-03-07 23:59\"}"},
       [["2025-03-07", "account"], ["2025-03-07", "ad"]]],
      [{"reqBody": {"start_date": "2025-03-07", "end_date": "2025-03-01"}},
       [["2025-03-07 2025-03-01", "account"], ["2025-03-07 2025-03-01", "ad"]]],
      [{"pkgFrom": "2025-03-06", "pkgTo": "2025-03-06"}, [["2025-03-06", "account"]]],
      [{"reqBody": "{broken", "pkgFrom": "2025-03-06", "pkgTo": "2025-03-06"}, []],
      [{"url": "/Trend_Yestoday?endDate=2025-03-08"}, [["2025-03-08", "ad"]]],
      [{"pkgFrom": "2025-03-01", "pkgTo": "2025-03-07"}, []],
      [{}, []]])"_json;
  for (const Json& one : cases.items()) {
    ingest(body, one.items()[0].as_object());
    EXPECT_EQ(rows(R"(SELECT stat_date, scope FROM qc_daily UNION ALL
                      SELECT date_from || ' ' || date_to, scope FROM qc_range ORDER BY 2)"),
              one.items()[1])
        << one.items()[0];
    // Rows of one case would otherwise show up in the next.
    test::run_sql(db, "DELETE FROM qc_daily; DELETE FROM qc_range");
  }
}

// A list that is searched or filtered totals only what it shows; its plans are stored all the same.
TEST_F(AdIngestion, ANarrowedPlanListGivesNoAccountTotal) {
  const auto list = [](const std::vector<test::Plan>& plans, double total) {
    JsonObject body = plan_list(plans).as_object();
    body.update(account_card(total).as_object());
    return Json(std::move(body));
  };
  // Members that the console adds by itself, which must not make a list count as filtered.
  const JsonObject console{{"reqFrom", "web"}, {"_t", 1741579200000}, {"msToken", "m"}};
  const JsonObject filters{{"status", "DELIVERY_OK"}};
  // The first member names the case in a failure, the second is laid over the dated request, and
  // the last says whether the account's total has to be held back.
  struct Case {
    const char* asked;
    JsonObject report;
    bool narrowed;
  };
  for (const Case& given : std::initializer_list<Case>{
           {"the whole list", {}, false},
           {"the console's own members", {{"url", "/list?gfversion=1.0&a_bogus=x"}}, false},
           {"a search", {{"reqBody", JsonObject{{"keyword", "plan 1"}}}}, true},
           {"a search in the address", {{"url", "/list?aavid=17000001&Keyword=plan%201"}}, true},
           {"a status filter", {{"reqBody", JsonObject{{"filter", filters}}}}, true},
           {"a search among the console's members",
            {{"reqBody",
              [&] {
                JsonObject asked = console;
                asked.set("ad_name", "plan");
                return asked;
              }()}},
            true},
       }) {
    // A store for each case, since earlier totals and observations would carry over.
    test::TestAds store;
    const auto capture = [&](const char* from, const Json& body, const JsonObject& report) {
      JsonObject dated{{"start_time", from}, {"end_time", TODAY}};
      dated.update(console);
      // The case's own members join the days and the console's members instead of replacing them,
      // so each request keeps its window.
      if (const Json* asked = report.find("reqBody")) dated.update(asked->as_object());
      JsonObject sent = report;
      sent.set("reqBody", dated);
      store.ingest(body, sent);
    };
    // From today makes a day, from 2025-03-04 a window. In both, a whole list with a total of 9
    // comes first and the case's list with 6 second.
    for (const char* from : {TODAY, "2025-03-04"}) {
      capture(from, list({{1, 5}, {2, 4}}, 9), {});
      capture(from, list({{1, 6}}, 6), given.report);
    }
    // A narrowed list leaves the 9 in place; otherwise the 6 replaces it.
    const double account = given.narrowed ? 9 : 6;
    // Plan 1 goes from 5 to 6 in every case, because a plan's own cost does not depend on what
    // else is listed.
    EXPECT_EQ(store.rows("SELECT scope_id, cost FROM qc_daily WHERE scope_id!='2' ORDER BY 1"),
              Json(JsonArray{JsonArray{"1", 6.0}, JsonArray{"n:千川整体消耗", account}}))
        << given.asked;
    EXPECT_EQ(qc_summary(store.ads, "ad", "S1", "", "")["totals"]["cost"], account) << given.asked;
    // Only the window is observed: once by the whole list, and a second time by the case's list if
    // it is not narrowed.
    EXPECT_EQ(store.rows("SELECT COUNT(*) FROM qc_range_obs WHERE scope='account'"),
              given.narrowed ? "[[1]]"_json : "[[2]]"_json)
        << given.asked;
    const auto lock = store.db.lock();
    EXPECT_EQ(store.ads.history.hist_conn().column<Json>(
                  "SELECT cost FROM qc_hist WHERE scope='account'"),
              Json(JsonArray{account}))
        << given.asked;
  }
  ingest_day(TODAY, list({{1, 5}}, 9));
  // The empty answer totals 0, which would wipe out the 9 if the search went unnoticed.
  ingest_day(TODAY, list({}, 0), {{"url", "/list?keyword=nothing"}});
  EXPECT_EQ(rows("SELECT cost FROM qc_daily WHERE scope='account'"), "[[9.0]]"_json)
      << "a search that finds no plan";
}

// A page of plans with the total of what it shows.
Json listed(const std::vector<test::Plan>& plans, double total) {
  JsonObject body = plan_list(plans).as_object();
  body.update(account_card(total).as_object());
  return body;
}

// Dates a capture by its address, for requests that have no room for days, such as a number or a
// bare word.
constexpr const char* DATED = "https://ads.test/list?endDate=2025-03-10";

// After a whole list of plans 1 and 2 with its total of 9, the page that `report` asked for, by
// default of plan 1 alone with a total of 6. Days from `from` to today join a request that is an
// object or absent. Gives the account's rows of days and windows, its copies in the history and
// its window observations.
Json account_after(const JsonObject& report, const Json& page = listed({{1, 6}}, 6),
                   const char* from = TODAY) {
  test::TestAds store;
  const JsonObject days{{"start_time", from}, {"end_time", TODAY}};
  // Sets the 9 that stays if the second page is taken for a narrowed one.
  store.ingest(listed({{1, 5}, {2, 4}}, 9), {{"reqBody", days}});
  JsonObject sent = report;
  const Json* request = report.find("reqBody");
  // A request of another form goes out untouched, because that form is what the test is about.
  if (!request || request->is_object()) {
    JsonObject asked = days;
    if (request) asked.update(request->as_object());
    sent.set("reqBody", asked);
  }
  store.ingest(page, sent);
  // The account's row lands in one table or the other depending on the days, so the union has one
  // row either way.
  const Json stored = store.rows(R"(SELECT cost FROM qc_daily WHERE scope='account' UNION ALL
                                    SELECT cost FROM qc_range WHERE scope='account')");
  const Json observations = store.rows("SELECT COUNT(*) FROM qc_range_obs WHERE scope='account'");
  const auto lock = store.db.lock();
  return JsonArray{
      stored,
      store.ads.history.hist_conn().column<Json>("SELECT cost FROM qc_hist WHERE scope='account'"),
      observations};
}

// The 9 of the first list still stands in the day's row and in the history. A day has no window
// observations, hence the 0.
const Json NARROWED = "[[[9.0]], [9.0], [[0]]]"_json;
const Json WHOLE = "[[[6.0]], [6.0], [[0]]]"_json;

TEST_F(AdIngestion, ASearchGivesNoAccountTotalWhateverItsAnswerLists) {
  const JsonObject search{{"reqBody", JsonObject{{"keyword", "plan 1"}}}};
  // An account total of 0, which a search without a hit would show.
  const char* const zero = R"("totalMetrics": {"metrics": {"statCostForRoi2": {"value": 0}}})";
  // Four ways to list nothing: null members, none at all, empty ones, and an array and an object
  // the other way round. None may hide that a search was made.
  for (const std::string& answer :
       {fmt::format(R"({{"adInfos": null, "adStatsMap": null, {}}})", zero),
        fmt::format(R"({{"data": {{{}, "pagination": {{"page": 1, "pageSize": 10}}}}}})", zero),
        fmt::format(R"({{"adInfos": [], "adStatsMap": {{}}, {}}})", zero),
        fmt::format(R"({{"adInfos": {{}}, "adStatsMap": [], {}}})", zero)}) {
    const Json page = parse_json(answer);
    EXPECT_EQ(account_after(search, page), NARROWED) << answer;
    // As a window the 9 is not copied to the history, and the search adds no second observation.
    EXPECT_EQ(account_after(search, page, "2025-03-04"), "[[[9.0]], [], [[1]]]"_json) << answer;
    EXPECT_EQ(account_after({}, page), "[[[0.0]], [0.0], [[0]]]"_json)
        << "a whole list that lists nothing: " << answer;
  }
  EXPECT_EQ(account_after(search, listed({{1, 6}}, 6), "2025-03-04"), "[[[9.0]], [], [[1]]]"_json);
  // The window keeps its 9 although this list is whole: one observation of 6 against one of 9 does
  // not settle it.
  EXPECT_EQ(account_after({}, listed({{1, 6}}, 6), "2025-03-04"), "[[[9.0]], [], [[2]]]"_json)
      << "a whole list observes its window";
}

// The hook sends the request as the page sent it: an object, JSON text, a form or anything else.
TEST_F(AdIngestion, ARequestIsReadAsThePageSentIt) {
  // Encoded once more below, this becomes JSON text inside JSON text, where the keyword is found
  // only after unwrapping twice.
  const std::string inner = dump_json(JsonObject{{"keyword", "1"}});
  // What cannot be read as members, such as a bare word, a number or JSON cut short, counts as
  // narrowed, because a filter may be hidden in it. Paging, a time stamp or an empty keyword
  // narrows nothing, and neither does a request that is blank or null.
  for (const auto& [request, narrowed] : std::initializer_list<std::pair<Json, bool>>{
           {"keyword=1&page=1", true},
           {" keyword=%E4%BF%9D&page=1&", true},
           {dump_json(Json(inner)), true},
           {R"([{"keyword": "1"}])", true},
           {JsonArray{"1"}, true},
           {"plan 1", true},
           {"keyword", true},
           {7, true},
           {"[object Object]", true},
           {"[object FormData]", true},
           {"undefined", true},
           {R"({"page": 1, "keyword": )", true},
           {"page=1&page_size=10&_t=1741579200000", false},
           {"keyword=&page=2", false},
           {dump_json(Json(dump_json(JsonObject{{"page", 1}}))), false},
           {"", false},
           {" ", false},
           {"null", false},
           {"{}", false},
           {nullptr, false},
       }) {
    EXPECT_EQ(account_after({{"url", DATED}, {"reqBody", request}}), narrowed ? NARROWED : WHOLE)
        << request;
  }
  // Decoded, the start is 2025-03-08 00:00:00 and the end is the same day, so the form asks for
  // one day. It holds no filter, so the account's row is stored too.
  ingest(listed({{1, 6}}, 6),
         {{"reqBody", "start_time=2025-03-08+00%3A00%3A00&end_time=2025-03-08&smartBidType=0"}});
  EXPECT_EQ(rows("SELECT stat_date, scope FROM qc_daily ORDER BY 2"),
            R"([["2025-03-08", "account"], ["2025-03-08", "ad"]])"_json)
      << "the days of a form";
}

// A member is the console's own by its whole name, and by a value of the form that it gives it.
TEST_F(AdIngestion, TheConsolesOwnMembersAreKnownByTheirWholeNames) {
  // A likeness in part is not enough: conversion ends in version and searchToken in Token, yet
  // both count as filters. The value has to fit as well: aid passes as 1128 but not as "plan", and
  // ts passes as a number but not as "yesterday".
  for (const auto& [members, narrowed] : std::initializer_list<std::pair<JsonObject, bool>>{
           {{{"conversion", "PAY"}}, true},
           {{{"deep_conversion", 1}}, true},
           {{{"conversion_type", 2}}, true},
           {{{"externalAction", "AD_CONVERT_TYPE_PAY"}}, true},
           {{{"searchToken", "abc"}}, true},
           {{{"aid", "plan"}}, true},
           {{{"fp", "满减 活动"}}, true},
           {{{"sign", "a b"}}, true},
           {{{"ts", "yesterday"}}, true},
           {{{"appVersion", "beta"}}, true},
           {{{"aid", 1128}, {"app_id", "2906"}}, false},
           {{{"fp", "verify_lzq1"}, {"sign", "A1b2"}, {"verifyFp", "v"}}, false},
           {{{"ts", 1741579200}, {"_t", "1741579200000"}, {"timestamp", 1741579200.5}}, false},
           {{{"gfversion", "1.2.3"}, {"version", 2}, {"sdkVersion", "v1.0.7"}}, false},
           {{{"msToken", "m-1_2"}, {"csrf", "c"}, {"nonce", "n1"}}, false},
       }) {
    EXPECT_EQ(account_after({{"reqBody", members}}), narrowed ? NARROWED : WHOLE) << Json(members);
  }
  // Facts about the browser and its screen, which choose no plans.
  const char* const client =
      "&device_platform=web&cookie_enabled=true&screen_width=1920&screen_height=1080"
      "&browser_language=zh-CN&browser_platform=Win32&browser_name=Mozilla&browser_version=5.0"
      "&browser_online=true&os_name=Windows&os_version=10&version_code=170400&pc_client_type=1";
  // Names are decoded before they are compared: a%5Fbogus is a_bogus and passes, while key%77ord
  // is keyword and narrows. Known names still need a fitting value, so a width of "wide" narrows,
  // and so does an os_type that decodes to an object.
  for (const auto& [query, narrowed] : std::initializer_list<std::pair<std::string, bool>>{
           {"&a%5Fbogus=x", false},
           {"&X%2DBogus=x", false},
           {"&key%77ord=1", true},
           {client, false},
           {"&screen_width=wide", true},
           {"&cookie_enabled=1&os_type=%7B%22id%22%3A1%7D", true}}) {
    EXPECT_EQ(account_after({{"url", std::string(DATED) + query}}), narrowed ? NARROWED : WHOLE)
        << query;
  }
}

// Numbers stay as they are: a status of 0 may well be a filter.
TEST_F(AdIngestion, WhatAWholeListCarriesNarrowsNothing) {
  // A filter that is blank or says "all" chooses nothing, and full-width or zero-width spaces are
  // blank too. A list counts by what is in it: one empty text is nothing, but a "1" beside it
  // narrows. The place matters as well: platform passes at the top but narrows inside filter, page
  // may hold a number and a size but no keyword, and fields may list column names but not give one
  // a value.
  for (const auto& [members, narrowed] : std::initializer_list<std::pair<JsonObject, bool>>{
           {{{"status", "ALL"}}, false},
           {{{"status", "all"}, {"adStatus", " 全部 "}}, false},
           {{{"keyword", " "}, {"name", "\u3000"}}, false},
           {{{"keyword", "\u200b"}, {"name", "\u0000"}}, false},
           {{{"adIds", JsonArray{""}}, {"filters", JsonArray{JsonObject()}}}, false},
           {{{"ids", JsonArray{nullptr, JsonArray()}}}, false},
           {{{"current", 2}, {"currentPage", 2}, {"size", 20}, {"per_page", 20}}, false},
           {{{"traceId", "t1"}, {"requestId", "r1"}, {"logId", "l1"}, {"device_id", 7}}, false},
           {{{"uuid", "u"}, {"s_v_web_id", "verify_x"}, {"platform", "pc"}}, false},
           {{{"timezone", "Asia/Shanghai"}, {"browser_language", "zh-CN"}}, false},
           {{{"callback", "jsonp1"}, {"isRealTime", true}}, false},
           {{{"smartBidType", 0}}, false},
           {{{"status", 0}}, true},
           {{{"status", -1}}, true},
           {{{"status", "ALL"}, {"keyword", "1"}}, true},
           {{{"adIds", JsonArray{"", "1"}}}, true},
           {{{"filters", JsonArray{JsonObject{{"status", 1}}}}}, true},
           {{{"filter", JsonObject{{"platform", 2}}}}, true},
           {{{"page", JsonObject{{"no", 1}, {"size", 10}, {"keyword", "保温杯"}}}}, true},
           {{{"metrics", R"([{"field": "stat_cost", "operator": "GT", "value": 100}])"_json}},
            true},
           {{{"fields", JsonObject{{"ad_name", "保温杯"}}}}, true},
           {{{"fields", JsonArray{"stat_cost", "ad_name"}}, {"page", JsonObject{{"no", 2}}}},
            false},
           {{{"order_by", "stat_cost"}, {"order_type", "desc"}}, false},
       }) {
    EXPECT_EQ(account_after({{"reqBody", members}}), narrowed ? NARROWED : WHOLE) << Json(members);
  }
}

// It cannot be read, so it may narrow the list: the account's total goes, a dated row stays.
TEST_F(AdIngestion, ARequestNestedTooDeepOnlyLosesItsWindowAndTheTotal) {
  JsonObject body = account_card(9).as_object();
  // This row has a date and an id of its own, so it needs nothing from the request.
  body.set("list", R"([{"date": "2025-03-08", "project_id": 8, "cost": 4}])"_json);
  // Half a million open brackets would exhaust the stack of a parser that followed them without a
  // limit.
  ingest(body,
         {{"reqBody", "{\"a\":" + std::string(500'000, '[')}, {"pkgFrom", PAST}, {"pkgTo", PAST}});
  EXPECT_EQ(rows("SELECT stat_date, scope, cost FROM qc_daily"),
            R"([["2025-03-08", "campaign", 4.0]])"_json);
}

TEST_F(AdIngestion, EachEndpointHasItsOwnRows) {
  // Two cards of the same shape: the address decides under which name the account's total is kept,
  // so the second does not overwrite the first.
  ingest_day(TODAY, account_card(1));
  ingest_day(TODAY, account_card(2), {{"url", "/GET_summary_info"}});
  // The answer also carries a total of 9, which is not stored; only the material's row of 3 is.
  ingest_day(TODAY,
             R"({"totalMetrics": {"metrics": {"statCost": 9}}, "statsData": {"rows": [
                 {"dimensions": {"materialId": 71}, "metrics": {"statCost": 3}}]}})"_json,
             {{"url", "/material/list-required"}});
  // The two rows that cost 99 lack a date of their own and are left out, although the capture
  // itself is dated.
  ingest_day(TODAY, R"([{"date": "2025-03-10", "project_id": 8, "cost": 4},
                        {"cost": {"Value": 99}}, {"ad_id": 5, "cost": 99}])"_json);
  // A value of 600 with unit 3 is kept as 6.0, and a shop id of blanks becomes "default".
  ingest(R"([{"date": "2025-03-10", "item_id": 6, "cost": 5},
             {"cost": {"index_value": {"value": {"unit": 3, "value": 600}}}}])"_json,
         {{"shopId", " "}}, "compass");
  EXPECT_EQ(rows("SELECT kind, shop_id, scope, scope_id, cost FROM qc_daily ORDER BY cost"), R"([
      ["ad", "S1", "account", "n:千川整体消耗", 1.0], ["ad", "S1", "account", "n:标准投放汇总", 2.0],
      ["ad", "S1", "material", "71", 3.0], ["ad", "S1", "campaign", "8", 4.0],
      ["compass", "default", "product", "6", 5.0],
      ["compass", "default", "overview", "n:罗盘核心指标", 6.0]])"_json);
  // The summary is sampled although it did give a row.
  EXPECT_THAT(samples(), ElementsAre(StartsWith("sample-qc-ad-_GET_summary_info-force-")));
}

TEST_F(AdIngestion, AQueryOverAWindowGivesItsDaysAndItsTotal) {
  const Json body = R"({"Rows": [{"Dimensions": {"d": {"ValueStr": "2025-03-02"}},
                                  "Metrics": {"stat_cost_for_roi2": {"Value": 4}}}],
      "Totals": {"stat_cost_for_roi2": {"Value": 70}, "x": {"Value": 1}}})"_json;
  // The same body gives no window total when the query names the trend page, nor when it comes
  // from another address.
  ingest_days("2025-03-01", "2025-03-07", body, {{"url", "/statQuery?page=trend_yestoday"}});
  ingest_days("2025-03-01", "2025-03-07", body, {{"url", "/other"}});
  EXPECT_EQ(rows("SELECT cost FROM qc_range"), "[]"_json);
  // From this address the dated row gives 4 for its day, and the Totals give 70 for the window.
  const JsonObject result = ingest_days("2025-03-01", "2025-03-07", body, {{"url", "/statQuery"}});
  EXPECT_EQ(result["rows"], 2) << "a dated account row is listed twice";
  EXPECT_EQ(rows("SELECT cost FROM qc_daily UNION ALL SELECT cost FROM qc_range"),
            "[[4.0], [70.0]]"_json);
}

// The address asks for the totals of several days as a request does; a range of one day is a day.
TEST_F(AdIngestion, ARangeOfDaysInTheAddressIsAWindow) {
  const auto asking = [](const char* from, const char* to) {
    return JsonObject{{"url", fmt::format("https://ads.test/list?aavid=1700000001&startDate={}"
                                          "&endDate={}",
                                          from, to)}};
  };
  // Equal start and end dates make a day: 15 for yesterday and 30 for today.
  ingest(listed({{1, 5}}, 15), asking("2025-03-09", "2025-03-09"));
  ingest(listed({{1, 10}, {2, 20}}, 30), asking(TODAY, TODAY));
  // This window ends today. Filed by its end date alone, its 700 would replace today's 30.
  ingest(listed({{1, 650}}, 700), asking("2025-03-04", TODAY));
  ingest(listed({{1, 600}}, 650), asking("2025-03-03", "2025-03-09"));
  EXPECT_EQ(rows("SELECT stat_date, scope_id, cost FROM qc_daily ORDER BY 1, 2"), R"([
      ["2025-03-09", "1", 5.0], ["2025-03-09", "n:千川整体消耗", 15.0],
      ["2025-03-10", "1", 10.0], ["2025-03-10", "2", 20.0],
      ["2025-03-10", "n:千川整体消耗", 30.0]])"_json);
  // Only the five rows of days are copied to the history, and none of the windows.
  EXPECT_EQ(history("cost"), "[5.0, 15.0, 10.0, 20.0, 30.0]"_json);
  EXPECT_EQ(rows("SELECT date_from, date_to, scope_id, cost FROM qc_range ORDER BY 1, 3"), R"([
      ["2025-03-03", "2025-03-09", "1", 600.0], ["2025-03-03", "2025-03-09", "n:千川整体消耗", 650.0],
      ["2025-03-04", "2025-03-10", "1", 650.0],
      ["2025-03-04", "2025-03-10", "n:千川整体消耗", 700.0]])"_json);
}

TEST_F(AdIngestion, OverallPromotionIsRefusedButTellsTheAccount) {
  // Makes the shop's row, in which the aavid is looked up below.
  qc_shops_upsert(db, "S1", "", "");
  // A refusal is not a failure: ok stays true, and the extra member tells why nothing was added.
  const Json refusal = R"({"ok": true, "rows": 0, "added": 0, "overall_blocked": true})"_json;
  // The page path, the address or the name of a member deep in the body is each enough to refuse,
  // even when that member is null.
  EXPECT_EQ(ingest_day(TODAY, account_card(1), {{"pagePath", "/overall-prom/x"}}), refusal);
  EXPECT_EQ(ingest(account_card(1), {{"url", "/overall_roi?aavid=1234&aavid=7654321"}}), refusal);
  EXPECT_EQ(ingest(R"([{"a": {"overall_roi": null}}])"_json), refusal);
  // A refused capture is not even logged, yet the aavid in its address still reaches the shop.
  EXPECT_EQ(rows("SELECT 1 FROM qc_daily UNION SELECT 1 FROM qc_listen_log"), "[]"_json);
  EXPECT_EQ(rows("SELECT aavid FROM qc_shops"), R"([["7654321"]])"_json);
  // As a plain value the word refuses nothing, and captures of the compass kind are not held to
  // this rule.
  EXPECT_NE(Json(ingest(R"(["overall_roi"])"_json)), refusal);
  EXPECT_NE(Json(ingest(R"({"overall_roi": 1})"_json, {}, "compass")), refusal);
}

TEST_F(AdIngestion, OnlyWhatYieldsNothingIsLoggedAsFailedAndSampled) {
  // The two addresses differ only in their query and the bodies are equal, so together they leave
  // one sample and one log row.
  ingest(R"({"b": 1, "a": "新"})"_json, {{"url", "/新.页?q"}});
  ingest(R"({"b": 1, "a": "新"})"_json, {{"url", "/新.页?r"}});
  // A window's total is not counted in rows but is in added, and that is enough for the log to
  // call the capture good.
  EXPECT_EQ(ingest_days("2025-03-01", "2025-03-07", account_card(1)),
            R"({"ok": true, "rows": 0, "added": 1, "videos": 0, "kind": "ad"})"_json);
  // 28310000 is kept as 283.1, one part in 100000, and the total of 0 does not win over it.
  const Json balance =
      R"({"data": {"totalBalance": 0, "balanceInfos": {"9": {"valid": 28310000}}}})"_json;
  ingest(balance, {{"url", "/account/balance"}});
  // With a null shop the balance is stored nowhere, so S1 stays the only row.
  ingest(balance, {{"url", "/account/balance"}, {"shopId", nullptr}});

  EXPECT_EQ(rows("SELECT rows_added, ok, error FROM qc_listen_log"),
            R"([[0, 0, "no rows parsed"], [1, 1, ""], [0, 0, "no rows parsed"]])"_json);
  ASSERT_THAT(samples(), ElementsAre("sample-qc-ad-_新_页-2f3ad04a.json"));
  // The members keep the order they came in, b ahead of a, so the sample shows the body as it was
  // sent.
  EXPECT_EQ(log(samples()[0]), "{\n \"b\": 1,\n \"a\": \"新\"\n}");
  EXPECT_EQ(rows("SELECT shop_id, balance FROM qc_shop_state"), R"([["S1", 283.1]])"_json);
  EXPECT_THAT(log("qc-balance.log"),
              StartsWith("03-10 12:00:04 shop=S1 ep=balance 提取=283.10 "
                         "明细={'data.totalBalance': 0.0, 'type9.valid': 283.1}\n"));
}

TEST_F(AdIngestion, OnlyTheFirst500RowsAreStored) {
  std::vector<test::Plan> plans;
  for (int id = 1; id <= 510; ++id) plans.push_back({id, 1});
  const JsonObject result = ingest_day(TODAY, plan_list(plans));
  // rows counts what was parsed and added what was stored, so ten plans are dropped. The same
  // bound holds for the window below.
  EXPECT_EQ(result["rows"], 510);
  EXPECT_EQ(result["added"], 500);
  EXPECT_EQ(ingest_days(PAST, TODAY, plan_list(plans))["added"], 500);
}

TEST_F(AdIngestion, TodayFollowsTheLatestCaptureAndKeepsWhatItLacks) {
  ingest_day(TODAY, plan_list({{1, 100}}));
  // The report has the newer cost but no bid type, so the cost becomes 100.1 while the list's bid
  // type stays.
  ingest_day(TODAY, plan_report(TODAY, 100.1));
  EXPECT_EQ(rows("SELECT scope_name, cost, gmv, metrics->>'bid_type' FROM qc_daily"),
            R"([["plan 1", 100.1, null, "控成本投放"]])"_json);
  // The history has one row for the plan and day, brought up to date instead of added to.
  EXPECT_EQ(history("scope_name || ' ' || cost"), R"(["plan 1 100.1"])"_json);
  EXPECT_EQ(rows("SELECT 1 FROM qc_pkg_obs"), "[]"_json);

  // Stored metrics that are not JSON cannot be merged, so the next capture replaces them instead
  // of failing on them.
  test::run_sql(db, "UPDATE qc_daily SET metrics='{broken'");
  ingest_day(TODAY, plan_report(TODAY, 7));
  EXPECT_EQ(rows("SELECT metrics FROM qc_daily"), R"([["{\"cost\": 7.0}"]])"_json);
}

TEST_F(AdIngestion, APastDayResistsOutliers) {
  EXPECT_EQ(past_day(100, "2025-03-10 a"), 100.0);
  // Close enough to 100 to count as a second vote for it: the cost stays and only updated_at
  // moves.
  EXPECT_EQ(past_day(100.5, "2025-03-10 b"), 100.0);
  EXPECT_EQ(rows("SELECT updated_at FROM qc_daily"), R"([["2025-03-10 12:00:02"]])"_json);
  // 120 has one vote against two, and sending package c again gives it no second one. Package d
  // brings it level at two each, and a tie goes to the new value.
  EXPECT_EQ(past_day(120, "2025-03-10 c"), 100.0);
  EXPECT_EQ(past_day(120, "2025-03-10 c"), 100.0) << "a package has one vote";
  EXPECT_EQ(history("cost"), "[100.0]"_json);
  EXPECT_EQ(past_day(120, "2025-03-10 d"), 120.0);
  // 126 is exactly 5 % above 120, so the limit itself still counts as within.
  EXPECT_EQ(past_day(126, "2025-03-10 e"), 126.0) << "within 5 % there is no vote";
  // A cost of 0 is taken at once as well; neither it nor the 126 leaves a line in the log.
  EXPECT_EQ(past_day(0, "2025-03-10 f"), 0.0);
  EXPECT_EQ(
      log("qc-vote.log"),
      "03-10 12:00:03 shop=S1 2025-03-08 account/n:千川整体消耗 保留多数100.00(2票) "
      "拒新值120.00(1票)\n"
      "03-10 12:00:04 shop=S1 2025-03-08 account/n:千川整体消耗 保留多数100.00(2票) "
      "拒新值120.00(1票)\n"
      "03-10 12:00:05 shop=S1 2025-03-08 account/n:千川整体消耗 表决通过更新120.00(新2票≥旧2票)\n");
}

TEST_F(AdIngestion, ObservationsExpireByTheirTimeButNeverByAHash) {
  // At noon on 10 March, observations reach back fourteen days: 11:00 on 24 February is too old
  // and 13:00 is not. Only 16 lowercase hex digits pass as a hash. The uppercase and the shorter
  // text are treated as times, and as text they sort before the limit, so they go.
  for (const char* package : {"2025-02-24 11:00:00", "2025-02-24 13:00:00", "0123456789abcdef",
                              "0123456789ABCDEF", "0123456789abcde"}) {
    past_day(100, package);
  }
  EXPECT_EQ(rows("SELECT pkg_at FROM qc_pkg_obs ORDER BY 1"),
            R"([["0123456789abcdef"], ["2025-02-24 13:00:00"]])"_json);
  // Without a package, the hash of the body takes its place in the observation, which is what the
  // join finds.
  past_day(100, "");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM qc_pkg_obs JOIN qc_listen_log ON pkg_at=body_hash"),
            "[[1]]"_json);
}

TEST_F(AdIngestion, AnUnchangedPastDayTakesThePlansSettingsOnce) {
  ingest_day(PAST, plan_report(PAST, 100));
  // The cost is the same, but the list has settings that the report lacks, so one row changes. The
  // second time it brings nothing new.
  EXPECT_EQ(ingest_day(PAST, plan_list({{1, 100}}))["added"], 1);
  EXPECT_EQ(ingest_day(PAST, plan_list({{1, 100}}))["added"], 0);
}

TEST_F(AdIngestion, ThreeAgreeingCapturesSealAWindow) {
  week(10);
  week(10);
  EXPECT_EQ(seals_and_observations(), "[1, 2]"_json);
  week(10);
  // Sealed at 10, the window no longer moves, though updated_at below shows that the fourth
  // capture was taken in.
  EXPECT_EQ(week(12), 10.0);
  EXPECT_EQ(seals_and_observations(), "[1, 0]"_json);
  EXPECT_EQ(rows("SELECT updated_at FROM qc_range"), R"([["2025-03-10 12:00:04"]])"_json);
}

TEST_F(AdIngestion, ADisputedWindowGoesToTheMajorityOfFive) {
  // The first five are the captures, the last is the outcome.
  for (const auto& costs : std::vector<std::vector<double>>{
           {10, 12, 12, 12, 10, 12}, {10, 12, 12, 10, 14, 10}, {1, 2, 3, 4, 5, 5}}) {
    // Up to the fourth capture the first cost stands, and the fifth settles it. 12 wins with three
    // of five; at two against two, 10 wins as the one seen later; of five different costs the last
    // is taken.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(week(costs[i]), costs[0]);
    EXPECT_EQ(seals_and_observations(), "[0, 4]"_json);
    EXPECT_EQ(week(costs[4]), costs[5]);
    EXPECT_EQ(seals_and_observations(), "[1, 0]"_json);
    // The seal has to go along with the row, or the next series would find its window closed.
    test::run_sql(db, "DELETE FROM qc_range; DELETE FROM qc_range_seal");
  }
}

TEST_F(AdIngestion, ASealedPlanKeepsItsNameAndSettings) {
  ingest_days(PAST, TODAY, R"({"ad_id": 1, "name": "甲", "cost": 5})"_json);
  // These two agree on the cost and close the window. They have no name, so the one from the first
  // capture stays.
  for (int i = 0; i < 2; ++i) ingest_days(PAST, TODAY, R"({"ad_id": 1, "cost": 5})"_json);
  // Both lists bring another cost, name and bid type, and a sealed row takes none of them.
  ingest_days(PAST, TODAY, plan_list({{1, 6, 7}}));
  ingest_days(PAST, TODAY, plan_list({{1, 8, 0}}));
  EXPECT_EQ(rows("SELECT scope_name, cost, metrics->>'bid_type' FROM qc_range"),
            R"([["甲", 5.0, null]])"_json);
}

TEST_F(AdIngestion, ASealedWindowTakesThePlansCreationTimeAlone) {
  for (int i = 0; i < 3; ++i) ingest_days(PAST, TODAY, R"({"ad_id": 1, "cost": 5, "roi": 2})"_json);
  // This list differs in cost, roi, orders and bid type, which the sealed row all refuses. Only
  // createTime gets in, and it leaves the figures that were voted on untouched.
  ingest_days(PAST, TODAY, R"({"adInfos": [{"id": 1, "smartBidType": 7, "createTime": 1700000000}],
      "adStatsMap": {"1": {"metrics": {"statCost": 6, "roi": 4, "settleCount": 3}}}})"_json);
  EXPECT_EQ(rows("SELECT cost, metrics->>'cost', metrics->>'roi', metrics->>'net_orders', "
                 "metrics->>'bid_type', metrics->>'create_ts' FROM qc_range"),
            R"([[5.0, 5.0, 2.0, null, null, 1700000000]])"_json);
}

TEST_F(AdIngestion, AFailureStoresNothingInPart) {
  // One body with an account total for the window and a plan row for a day, so there is something
  // to undo in several tables.
  const Json body = JsonArray{account_card(9), plan_report(PAST, 5)};
  // Each trigger breaks off the storing at a different table, and what was written before it has
  // to be rolled back.
  for (const char* step : {"INSERT ON qc_pkg_obs", "INSERT ON qc_listen_log"}) {
    make_fail(step);
    EXPECT_EQ(test::failure_of([&] { ingest_days(PAST, TODAY, body); }), "DatabaseError: broken");
    EXPECT_EQ(rows("SELECT 1 FROM qc_daily UNION SELECT 1 FROM qc_range_obs"), "[]"_json);
    EXPECT_EQ(history("cost"), "[]"_json);
    // The display must not show figures that the tables do not hold.
    EXPECT_TRUE(ads.display.qc_disp_get({"ad", "S1", {PAST, TODAY}}).empty());
    test::run_sql(db, "DROP TRIGGER failing");
  }
}

TEST_F(AdIngestion, ABrokenHistoryCostsNoMainRowsAndRecovers) {
  // 4096 bytes of x are no SQLite database, so each write to the history fails.
  const fs::path file = root.write("data/qc-hist.db", std::string(4096, 'x'));
  // Both plans are stored in the main database, 5 and 6 making the 11 below, and the failure goes
  // to a log with the number of rows it cost.
  EXPECT_EQ(ingest_day(TODAY, plan_list({{1, 5}, {2, 6}}))["added"], 2);
  EXPECT_EQ(rows("SELECT SUM(cost) FROM qc_daily"), "[[11.0]]"_json);
  EXPECT_THAT(log("qc-hist.log"), HasSubstr("qc-hist 双写失败 shop=S1 rows=2: "));
  // The next capture makes a new history. The two rows that were lost are not added later, so it
  // holds the 3 alone.
  remove_file(file);
  ingest_day(TODAY, account_card(3));
  EXPECT_EQ(history("cost"), "[3.0]"_json);
}

TEST_F(AdIngestion, VideosAreListenedToOncePerBodyUnlessStoringFails) {
  const Json body = R"([{"video_id": "7", "video_title": "片", "product_id": "9"}])"_json;
  const auto listen = [&](const char* url) {
    // The hash is the same at each call and seen_bodies is shared, so the calls differ only in
    // their address.
    return ingest_listen_videos(db, ads.seen_bodies, {{"url", url}, {"body", body}}, "hash");
  };
  EXPECT_EQ(listen("https://elsewhere.test/"), 0);
  make_fail("INSERT ON qc_listen_videos");
  // A failed store must not leave the body marked as seen, or the call after the trigger is
  // dropped would find nothing to do and give 0.
  EXPECT_ANY_THROW(listen("https://compass.jinritemai.com/"));
  test::run_sql(db, "DROP TRIGGER failing");
  // The host is matched without regard to case.
  EXPECT_EQ(listen("https://COMPASS.jinritemai.com/"), 1);
  EXPECT_EQ(listen("https://compass.jinritemai.com/"), 0);

  // Coming in as a capture, the same video is counted again although its body was listened to. Its
  // row gains the shop and a new updated_at but keeps the time it was first seen.
  EXPECT_EQ(ingest(body, {}, "compass")["videos"], 1);
  EXPECT_EQ(rows("SELECT title, shop_id, seen_at, updated_at FROM qc_listen_videos"),
            R"([["片", "S1", "2025-03-10 12:00:00", "2025-03-10 12:00:01"]])"_json);
}

}  // namespace
}  // namespace tesmar::store
