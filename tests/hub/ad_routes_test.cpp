/*
 * Posts captured ad lists to /ingest and checks the figures that the /api/qc routes then report.
 * The captures come from examples/ad-capture.json, an account that spent 420.5 on two plans,
 * 300.25 of it on the first. Edited copies play a search, another account or a longer range, and
 * must leave the day's total and plans alone. The last tests need no capture: they cover shops,
 * the write log and the binding of plans. Every test has its own hub, whose clock starts at noon
 * on 2025-03-10, the example's default day.
 */
#include "base/text.h"
#include "support/checkout.h"
#include "support/test_hub.h"

namespace tesmar::hub {
namespace {

struct AdRoutes : testing::Test, test::TestHub {
  Json get(const std::string& route) { return client.get("/api/qc/" + route).json(); }
  test::Answer shops(const Json& body) { return client.post("/api/qc/shops", body); }
  Json post_example(const char* day = "2025-03-10") {
    // The file has TODAY wherever a date belongs, and is filled in as text before it is parsed.
    const std::string example = read_file(test::checkout_file("examples/ad-capture.json"));
    return client.post_bytes("/ingest", replace_all(example, "TODAY", day)).json();
  }
  // The example's list as a search for its first plan finds it: that plan alone, and its spend as
  // the total.
  static Json first_plan_of(const char* day) {
    Json capture = parse_json(
        replace_all(read_file(test::checkout_file("examples/ad-capture.json")), "TODAY", day));
    Json& data = *capture.as_object().find("body")->as_object().find("data");
    Json& stats = *data.as_object().find("adStatsMap");
    // The second plan has to go from both the map and the list, and the total becomes the first
    // plan's 300.25, so that the capture agrees with itself. `pop_back` relies on the second plan
    // being the last.
    stats.as_object().take("1800000000000002");
    data.as_object().find("adInfos")->as_array().pop_back();
    data.as_object().set("totalMetrics", stats["1800000000000001"]);
    return capture;
  }
  Json post_searched_example(const char* day) {
    Json capture = first_plan_of(day);
    // The keyword is what tells this list from a whole one. Without it, the 300.25 would pass for
    // the account's spend.
    capture.as_object().set("reqBody", JsonObject{{"keyword", "保温杯"}});
    return client.post("/ingest", capture).json();
  }
  Json account_history() {
    // The hub's lock is held while the test uses the hub's own history connection.
    const auto lock = hub.db.lock();
    // One cost for each day, oldest first: [420.5, 300.25] means that the second day was
    // overwritten.
    return hub.ads.history.hist_conn().column<Json>(
        "SELECT cost FROM qc_hist WHERE scope='account' ORDER BY stat_date");
  }
};

TEST_F(AdRoutes, ACaptureReachesEveryReport) {
  // Posted without an account id; after the capture, the shop list below shows the one that the
  // capture carries.
  shops(R"({"shopId": "S1", "name": "小店"})"_json);
  EXPECT_EQ(post_example(),
            R"({"ok": true, "rows": 3, "added": 3, "videos": 0, "kind": "ad"})"_json);

  EXPECT_EQ(get("summary")["totals"]["cost"], 420.5);
  // Each of these filters alone leaves the capture out: another kind, another shop, a range that
  // ends the day before and one that starts the day after.
  for (const char* elsewhere :
       {"kind=compass", "shopId=S2", "to=2025-03-09", "from=2025-03-11&to=2025-03-12"}) {
    EXPECT_EQ(get(std::string("summary?") + elsewhere)["days"], 0) << elsewhere;
    EXPECT_EQ(get(std::string("rows?") + elsewhere)["total"], 0) << elsewhere;
  }
  // "total" counts the rows handed out, so it shows which limit took effect. 2.5 is not a whole
  // number and leaves all three rows, while a negative limit is raised to 1, even one that no
  // 64-bit integer holds.
  for (const auto& [query, total] : std::map<std::string, int>{{"limit=2.5", 3},
                                                               {"limit=2", 2},
                                                               {"limit=-5", 1},
                                                               {"limit=-99999999999999999999", 1},
                                                               {"scope=ad", 2},
                                                               {"q=0002", 1}}) {
    EXPECT_EQ(get("rows?" + query)["total"], total) << query;
  }
  EXPECT_EQ(get("shop-rows")["rows"].items().at(0)["roi"], 2.5);
  EXPECT_EQ(get("shops")["shops"].items().at(0)["aavid"], "1700000001");
  // The week before the capture has no data, so the shop is reported as missing there.
  EXPECT_EQ(get("freshness?from=2025-03-01&to=2025-03-07")["winMissing"], R"(["S1"])"_json);
  // Text falls back to 30 days, and a number too large is held to 60.
  EXPECT_EQ(get("patrol-gaps?days=abc")["days"], 30);
  EXPECT_EQ(get("patrol-gaps?days=99999999999999999999")["days"], 60);
  EXPECT_EQ(get("last-ingest?scope=campaign")["shops"], "[]"_json);

  // A plan deleted by hand leaves a record in the prune log, as one removed by a sweep does.
  EXPECT_EQ(
      shops(R"({"shopId": "S1", "action": "plan-delete-local", "adId": 1800000000000002})"_json)
          .json(),
      R"({"ok": true, "removed": 1})"_json);
  EXPECT_EQ(get("prune-log")["records"].items().size(), 1);
  // Another loopback address is already a foreign caller.
  EXPECT_EQ(client.from("127.0.0.2", "/api/qc/summary").status, 403);
}

TEST_F(AdRoutes, ASearchedListLeavesTheAccountsSpendAlone) {
  for (const char* day : {"2025-03-09", "2025-03-10"}) {
    post_example(day);
    // Sent after the whole list of the same day, so a search taken for a whole list would
    // overwrite 420.5 with 300.25.
    post_searched_example(day);
  }
  for (const char* day : {"2025-03-09", "2025-03-10"}) {
    const std::string that_day = fmt::format("summary?from={0}&to={0}", day);
    EXPECT_EQ(get(that_day)["totals"]["cost"], 420.5) << day;
  }
  // Twice 420.5, one for each day. The plans are not doubled: over a range each has one row.
  EXPECT_EQ(get("summary")["totals"]["cost"], 841.0);
  EXPECT_EQ(get("rows?scope=ad")["total"], 2);
  EXPECT_EQ(try_read_file(root / "logs" / "qc-vote.log").value_or(""), "");
}

// Pages as the console sends them: a search that finds nothing, a form, a conversion goal.
TEST_F(AdRoutes, NoNarrowedPageOfAListTakesTheAccountsSpend) {
  const auto nothing_found = [](const char* day) {
    Json capture = first_plan_of(day);
    JsonObject& data = capture.as_object().find("body")->as_object().find("data")->as_object();
    data.set("adInfos", nullptr);
    data.set("adStatsMap", nullptr);
    // Even a search without a hit carries a total. Taken for the account's, this zero would wipe
    // out the day's spend.
    data.set("totalMetrics", parse_json(R"({"metrics": {"statCostForRoi2": {"value": 0}}})"));
    capture.as_object().set("reqBody", JsonObject{{"keyword", "不存在"}});
    return capture;
  };
  const auto asked = [](const char* day, const Json& request) {
    Json capture = first_plan_of(day);
    capture.as_object().set("reqBody", request);
    return capture;
  };
  for (const char* day : {"2025-03-09", "2025-03-10"}) {
    post_example(day);
    for (const Json& narrowed :
         {nothing_found(day), asked(day, "keyword=1800000000000001&page=1"),
          asked(day, JsonObject{{"deep_conversion", 3}, {"conversion", 2}})}) {
      // A narrowed list is still accepted; it just may not speak for the account.
      EXPECT_EQ(client.post("/ingest", narrowed).json()["ok"], true);
    }
  }
  for (const char* day : {"2025-03-09", "2025-03-10"}) {
    EXPECT_EQ(get(fmt::format("summary?from={0}&to={0}", day))["totals"]["cost"], 420.5) << day;
    EXPECT_EQ(get(fmt::format("rows?scope=ad&from={0}&to={0}", day))["total"], 2) << day;
  }
  // The history is kept apart from the rows behind the summary, so it is checked on its own.
  EXPECT_EQ(account_history(), "[420.5, 420.5]"_json);
  EXPECT_EQ(try_read_file(root / "logs" / "qc-vote.log").value_or(""), "");

  // What a whole list carries narrows nothing: its total stands, and its second sweep removes.
  for (int pass = 0; pass < 2; ++pass) {
    // The capture still holds the first plan alone, but now the request has only blanks, "ALL" and
    // page data, so it counts as whole. Its 300.25 becomes the day's total, and the second plan,
    // missing twice, is removed.
    client.post("/ingest", asked("2025-03-10", JsonObject{{"status", "ALL"},
                                                          {"keyword", " "},
                                                          {"traceId", "t1"},
                                                          {"currentPage", 1},
                                                          {"conversion", ""}}));
  }
  EXPECT_EQ(get("summary?from=2025-03-10&to=2025-03-10")["totals"]["cost"], 300.25);
  EXPECT_EQ(account_history(), "[420.5, 300.25]"_json);
  EXPECT_EQ(get("rows?scope=ad&from=2025-03-10&to=2025-03-10")["total"], 1);
  // The sweep is bound to its day: the 9th keeps both plans.
  EXPECT_EQ(get("rows?scope=ad&from=2025-03-09&to=2025-03-09")["total"], 2);
  EXPECT_EQ(get("prune-log")["records"].items().size(), 1);
}

// The example as another page asked for it.
TEST_F(AdRoutes, AnotherAccountsListAndAWeekInTheAddressLeaveTheDaysPlans) {
  const auto post_changed =
      [&](std::initializer_list<std::pair<const char*, const char*>> changes) {
        std::string capture = read_file(test::checkout_file("examples/ad-capture.json"));
        // Changes are made in the order given and before the date is filled in, so their patterns
        // can contain TODAY.
        for (const auto& [from, to] : changes) capture = replace_all(capture, from, to);
        return client.post_bytes("/ingest", replace_all(capture, "TODAY", "2025-03-10")).json();
      };
  post_example();
  // Both the account and the plan ids change, which makes four plans, two for each account.
  EXPECT_EQ(post_changed({{"aavid=1700000001", "aavid=1700000002"},
                          {"18000000000000", "18000000000009"}})["ok"],
            true);
  EXPECT_EQ(get("rows?scope=ad")["total"], 4);
  // The address now spans seven days, and the spend is raised to 700 and 650 so that a week's
  // figure stored as the day's would show.
  EXPECT_EQ(post_changed({{"endDate=TODAY", "startDate=2025-03-04&endDate=TODAY"},
                          {R"("value": 420.5,)", R"("value": 700,)"},
                          {R"("value": 300.25,)", R"("value": 650,)"}})["ok"],
            true);
  EXPECT_EQ(get("summary?from=2025-03-10&to=2025-03-10")["totals"]["cost"], 420.5);
  EXPECT_EQ(account_history(), "[420.5]"_json);
  const std::string today = "rows?scope=ad&from=2025-03-10&to=2025-03-10";
  // The search text occurs only in the first account's ids, as the other's were changed. Asked for
  // the day, the plan shows 300.25; asked without dates, the week's 650.
  EXPECT_EQ(get(today + "&q=18000000000000")["rows"].items().at(0)["cost"], 300.25);
  EXPECT_EQ(get(today)["total"], 4);
  EXPECT_EQ(get("rows?scope=ad&q=18000000000000")["rows"].items().at(0)["cost"], 650.0)
      << "the week's own figure";
  // A list from another account says nothing about the first one's plans, so none is removed.
  EXPECT_EQ(get("prune-log")["records"], "[]"_json);
}

TEST_F(AdRoutes, ShopsAreKeptOldestFirst) {
  EXPECT_EQ(shops(R"({"shopId": " "})"_json).status, 400);
  // Call n runs n seconds after noon. "Delete" with a capital is no deletion but a plain save at
  // second 3, which blanks the name and keeps the profile. The account ids at seconds 4 and 5, one
  // the same and one absent, change nothing, not even `updated_at`. Shop 3 is added and deleted
  // again, and renaming the unknown shop 4 creates nothing.
  const Json calls = R"([{"shopId": 2, "name": "a", "profile": "p"}, {"shopId": " 1 "},
      {"shopId": 2, "action": "aavid", "aavid": " 77 "}, {"shopId": 2, "action": "Delete"},
      {"shopId": 2, "action": "aavid", "aavid": "77"}, {"shopId": 2, "action": "aavid"},
      {"shopId": 1, "action": "rename", "name": "b"}, {"shopId": 3},
      {"shopId": 3, "action": "delete"}, {"shopId": 4, "action": "rename"}])"_json;
  for (const Json& body : calls.items()) {
    EXPECT_EQ(shops(body).json(), R"({"ok": true})"_json);
    time.advance(1);
  }
  EXPECT_EQ(get("shops")["shops"], R"([
      {"shop_id": "2", "name": "", "profile": "p", "aavid": "77",
       "added_at": "2025-03-10 12:00:00", "updated_at": "2025-03-10 12:00:03"},
      {"shop_id": "1", "name": "b", "profile": "", "aavid": "",
       "added_at": "2025-03-10 12:00:01", "updated_at": "2025-03-10 12:00:06"}])"_json);
}

TEST_F(AdRoutes, WritesAreCountedUnlessRefused) {
  const auto write = [&](const char* at, const char* result, const Json& opt_type) {
    time.set(at);
    return shops(JsonObject{{"shopId", "S1"},
                            {"action", "write-log"},
                            {"result", result},
                            {"optType", opt_type},
                            {"detail", std::string(600, 'x')}})
        .status;
  };
  // -1 stands for no write so far.
  EXPECT_EQ(get("write-state?shopId=S1"), R"({"today": 0, "quota": 20, "secsSinceLast": -1})"_json);
  // One second before midnight, so it is not in the next day's count.
  write("2025-03-10 23:59:59", "ok", nullptr);
  write("2025-03-11 00:00:00", "failed", "3");
  // Stored but not counted: below, "today" is 1 and the 60 seconds run from the failed write at
  // midnight, not from this one.
  write("2025-03-11 00:00:30", "refused", 2.9);
  EXPECT_EQ(write("2025-03-11 00:01:00", "ok", "x"), 500);
  EXPECT_EQ(get("write-state?shopId=S1"), R"({"today": 1, "quota": 20, "secsSinceLast": 60})"_json);
  // The write with type "x" left no row. No type is stored as 0, 2.9 loses its fraction, and the
  // 600 characters are cut to 500.
  EXPECT_EQ(test::select(hub.db, "SELECT opt_type, length(detail) FROM qc_write_log"),
            "[[0, 500], [3, 500], [2, 500]]"_json);
}

TEST_F(AdRoutes, APlanIsBoundToOneProduct) {
  const auto bind = [&](const char* product, const char* plan, const Json& roi) {
    time.advance(1);
    return client.post(
        "/api/qc/bind-plan",
        JsonObject{{"productId", product}, {"planName", plan}, {"breakevenRoi", roi}});
  };
  EXPECT_EQ(bind("P", " a ", 2).json(),
            R"({"ok": true, "plan_name": "a", "product_id": "P"})"_json);
  bind("Q", "b", "1.8");
  // Moves plan "a" from P to Q. It keeps its creation time, and the blank clears its ROI of 2.
  bind("Q", "a", "");
  EXPECT_EQ(bind("Q", " ", 1).status, 400);
  // Fails without moving plan "b", which is still listed under Q with 1.8.
  EXPECT_EQ(bind("P", "b", "1,8").status, 500);
  bind("P", "c", true);  // no number, as an object would be none
  EXPECT_EQ(get("plan-info?productId=Q")["plans"], R"([
      {"plan_name": "b", "status": "active", "created_at": "2025-03-10 12:00:02"},
      {"plan_name": "a", "status": "active", "created_at": "2025-03-10 12:00:01"}])"_json);
  EXPECT_EQ(test::select(hub.db, "SELECT breakeven_roi FROM qc_plan_map ORDER BY plan_name"),
            "[[null], [1.8], [null]]"_json);
}

}  // namespace
}  // namespace tesmar::hub
