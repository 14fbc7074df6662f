#include "store/ads/prune_log.h"
#include "support/test_ads.h"

namespace tesmar::store {
namespace {

using test::TODAY;

constexpr const char* YESTERDAY = "2025-03-09";

// Plans 1 to 4 are cost-controlled and plan 9 is of the volume lane. A page holds two plans.
struct Listings : test::TestAds {
  Listings() {
    ingest_day(TODAY, test::plan_list({{1, 1}, {2, 1}, {3, 1}, {4, 1}}, 5));
    ingest_day(TODAY, test::plan_list({{9, 1, 7}}, 5));
  }

  // The answer gives the page's number, when it has one.
  void page(const std::vector<test::Plan>& plans, int number = 0, const char* day = TODAY) {
    JsonObject answer = test::plan_list(plans, 2).as_object();
    if (number > 0) answer.find("pagination")->as_object().set("page", number);
    ingest_day(day, answer);
  }
  std::string left(const std::string& day = TODAY) {
    Session sql(db);
    return join(
        sql.column<std::string>(
            "SELECT scope_id FROM qc_daily WHERE shop_id='S1' AND stat_date=? ORDER BY 1", day),
        " ");
  }
};

struct Pruning : testing::Test, Listings {};

TEST_F(Pruning, TheSecondWholeSweepRemovesWhatItsLaneNoLongerLists) {
  ingest_day(TODAY, test::plan_list({{3, 1}}), {{"shopId", "S2"}});
  ingest_day(YESTERDAY, test::plan_list({{3, 1}}));
  for (const char* after : {"the first sweep", "the second"}) {
    page({{1, 1}, {2, 1}}, 1);
    EXPECT_EQ(left(), "1 2 3 4 9");
    time.advance(179);
    page({{4, 1}}, 2);
    EXPECT_EQ(left(), after == std::string("the second") ? "1 2 4 9" : "1 2 3 4 9") << after;
  }
  EXPECT_EQ(rows("SELECT COUNT(*) FROM qc_daily WHERE scope_id='3'"), "[[2]]"_json);
  EXPECT_EQ(Json(qc_prune_log_list(db)), R"([{"ts": "2025-03-10 12:06:06", "shop_id": "S1",
      "lane": "ctl", "stat_date": "2025-03-10", "scope_id": "3", "scope_name": "plan 3"}])"_json);
  EXPECT_EQ(log("qc-prune.log"),
            "03-10 12:06:06 shop=S1 口径=ctl 日期=['2025-03-10'] 删 1 行: plan 3\n");
}

TEST_F(Pruning, OnlyAListOfOneDayInAKnownLaneCounts) {
  page({});
  ingest_days("2025-03-04", TODAY, test::plan_list({{1, 1}}));
  ingest_day(TODAY, test::plan_list({{1, 1}, {2, 1, 2}}));
  EXPECT_EQ(left(), "1 2 3 4 9");
  EXPECT_THAT(log("qc-prune.log"), HasSubstr("跳过未知口径 bids=[0, 2] shop=S1\n"));
  page({{8, 1, 1}});
  page({{8, 1, 1}});
  EXPECT_EQ(left(), "1 2 3 4 8");
}

TEST_F(Pruning, AValueFromAPageCannotStartALogLineOfItsOwn) {
  ingest_day(TODAY, test::plan_list({{1, 1}, {2, 1, 2}}), {{"shopId", "S3\r\n03-10 12:00:00 假"}});
  EXPECT_THAT(log("qc-prune.log"), HasSubstr("shop=S3\\r\\n03-10 12:00:00 假\n"));
}

TEST_F(Pruning, AListOfBothLanesSpeaksForNeither) {
  time.advance(200);
  for (int i = 0; i < 2; ++i) ingest_day(TODAY, test::plan_list({{1, 1}, {8, 1, 1}}));
  EXPECT_EQ(left(), "1 2 3 4 8 9");
  EXPECT_THAT(log("qc-prune.log"), HasSubstr("跳过未知口径 bids=[0, 1] shop=S1\n"));
}

// Yesterday's list holds plan 5 alone. In each case two sweeps through today's list end with plan
// 3, so that only plan 4 goes.
TEST_F(Pruning, APageOfAnotherListingNeitherEndsNorRestartsASweep) {
  const Json products_and_videos = R"([{"product_id": "P7", "day": "2025-03-10", "cost": 3},
                                       {"aweme_id": "A7", "day": "2025-03-10", "cost": 4}])"_json;
  struct Capture {
    const char* day;
    Json body;
    JsonObject report = {};
  };
  const auto searching = [](const char* word) {
    return JsonObject{
        {"reqBody", JsonObject{{"start_time", TODAY}, {"end_time", TODAY}, {"keyword", word}}}};
  };
  struct Case {
    const char* found;
    std::vector<Capture> captures;
    const char* left;
  };
  for (const Case& given : std::initializer_list<Case>{
           {"a search by name",
            {{TODAY, test::plan_list({{1, 1}}), searching("plan 1")},
             {TODAY, test::plan_list({{1, 1}}), {{"url", "https://ads.test/list?keyword=plan+1"}}},
             {TODAY, test::plan_list({{2, 1}}), searching("2")}},
            "1 2 3 9 | 5"},
           {"the list of another day",
            {{YESTERDAY, test::plan_list({{3, 1}, {6, 1}})}},
            "1 2 3 9 | 3 6"},
           {"lists of both lanes",
            {{TODAY, test::plan_list({{3, 1}, {9, 1, 7}})},
             {TODAY, test::plan_list({{2, 1}, {9, 1, 7}})}},
            "1 2 3 9 | 5"},
           {"products and videos among the plans",
            {{TODAY, products_and_videos}, {TODAY, test::plan_list({{1, 1}, {9, 1, 7}})}},
            "1 2 3 9 A7 P7 | 5"},
       }) {
    Listings store;
    store.ingest_day(YESTERDAY, test::plan_list({{5, 1}}));
    for (int pass = 0; pass < 2; ++pass) {
      store.page({{1, 1}, {2, 1}}, 1);
      for (const Capture& capture : given.captures) {
        store.ingest_day(capture.day, capture.body, capture.report);
      }
      store.page({{3, 1}}, 2);
    }
    EXPECT_EQ(store.left() + " | " + store.left(YESTERDAY), given.left) << given.found;
  }
}

// The console signs each call anew, so no two pages of a list are asked for quite alike.
TEST_F(Pruning, TheConsolesOwnMembersNeitherStopNorSplitASweep) {
  const auto address = [](int call, const char* more) {
    return fmt::format(
        "https://ads.test/list?aavid=1700000001&gfversion=1.2.{0}&_t=174157920000{0}&reqFrom=web"
        "&msToken=tok{0}&a_bogus=b{0}&_signature=s{0}&X-Bogus=x{0}&verifyFp=v{0}&page={1}{2}",
        call, 2 - call % 2, more);
  };
  const auto signed_body = [](int call) {
    return JsonObject{{"start_time", TODAY}, {"end_time", TODAY}, {"_ts", call}};
  };
  for (const auto& [more, remaining] : std::initializer_list<std::pair<const char*, const char*>>{
           {"", "1 2 4 9"}, {"&keyword=plan", "1 2 3 4 9"}, {"&promotion_status=1", "1 2 3 4 9"}}) {
    Listings store;
    for (int pass = 0; pass < 4; pass += 2) {
      store.ingest(test::plan_list({{1, 1}, {2, 1}}, 2),
                   {{"url", address(pass + 1, more)}, {"reqBody", signed_body(pass + 1)}});
      store.ingest(test::plan_list({{4, 1}}, 2),
                   {{"url", address(pass + 2, more)}, {"reqBody", signed_body(pass + 2)}});
    }
    EXPECT_EQ(store.left(), remaining) << more;
  }
}

// Two passes of two pages that lack plan 3 remove it only when they are of the whole list. PAGE
// stands for the page's number; days join a request that is an object, and are in the address of
// any other.
TEST_F(Pruning, OnlyPagesOfTheWholeListSweep) {
  const auto sweep = [](const std::string& report) {
    Listings store;
    for (int number = 0;
         const std::vector<test::Plan>& plans :
         {std::vector<test::Plan>{{1, 1}, {2, 1}}, std::vector<test::Plan>{{4, 1}},
          std::vector<test::Plan>{{1, 1}, {2, 1}}, std::vector<test::Plan>{{4, 1}}}) {
      number = number % 2;
      JsonObject sent =
          parse_json(replace_all(report, "PAGE", std::to_string(++number))).as_object();
      if (const Json* request = sent.find("reqBody"); !request || request->is_object()) {
        JsonObject asked{{"start_time", TODAY}, {"end_time", TODAY}};
        if (request) asked.update(request->as_object());
        sent.set("reqBody", asked);
      } else if (!sent.contains("url")) {
        sent.set("url", "https://ads.test/list?endDate=2025-03-10");
      }
      store.ingest(test::plan_list(plans, 2), sent);
    }
    return store.left();
  };
  for (
      const auto& [report, remaining] : std::initializer_list<std::pair<const char*, const char*>>{
          {R"({"reqBody": "keyword=1&page=PAGE"})", "1 2 3 4 9"},
          {R"({"reqBody": "\"{\\\"keyword\\\": \\\"1\\\", \\\"page\\\": PAGE}\""})", "1 2 3 4 9"},
          {R"({"reqBody": "[{\"keyword\": \"1\"}]"})", "1 2 3 4 9"},
          {R"({"reqBody": "plan 1"})", "1 2 3 4 9"},
          {R"({"reqBody": {"conversion": "PAY", "page": PAGE}})", "1 2 3 4 9"},
          {R"({"reqBody": {"deep_conversion": 1}})", "1 2 3 4 9"},
          {R"({"reqBody": {"searchToken": "abc"}})", "1 2 3 4 9"},
          {R"({"reqBody": {"aid": "plan", "sign": "a b"}})", "1 2 3 4 9"},
          {R"({"reqBody": {"status": 0}})", "1 2 3 4 9"},
          {R"({"reqBody": {"status": -1}})", "1 2 3 4 9"},
          {R"({"reqBody": "[object Object]"})", "1 2 3 4 9"},
          {R"({"reqBody": "[object FormData]"})", "1 2 3 4 9"},
          {R"({"reqBody": "{\"page\": PAGE, "})", "1 2 3 4 9"},
          {R"({"reqBody": "undefined"})", "1 2 3 4 9"},
          {R"({"reqBody": {"filter": {"platform": 2}, "page": PAGE}})", "1 2 3 4 9"},
          {R"({"reqBody": {"page": {"no": PAGE, "size": 2, "keyword": "plan"}}})", "1 2 3 4 9"},
          {R"({"reqBody": {"metrics": [{"field": "stat_cost", "operator": "GT", "value": 1}]}})",
           "1 2 3 4 9"},
          {R"({"reqBody": {"fields": {"ad_name": "plan"}}})", "1 2 3 4 9"},
          {R"({"reqBody": {"page": {"no": PAGE, "size": 2}, "fields": ["stat_cost", "ad_name"]}})",
           "1 2 4 9"},
          {R"({"url": "https://ads.test/list?endDate=2025-03-10&page=PAGE&device_platform=web)"
           R"(&cookie_enabled=true&screen_width=1920&browser_name=Mozilla&browser_version=5.0)"
           R"(&os_name=Windows&version_code=170400&pc_client_type=1", "reqBody": ""})",
           "1 2 4 9"},
          {R"({"reqBody": "start_time=2025-03-10&end_time=2025-03-10&page=PAGE&_t=174157920PAGE"})",
           "1 2 4 9"},
          {R"({"reqBody": {"status": "ALL", "keyword": " ", "adIds": [""], "filters": [{}],
                "page": PAGE}})",
           "1 2 4 9"},
          {R"({"reqBody": {"adStatus": "全部", "currentPage": PAGE, "size": 2, "per_page": 2}})",
           "1 2 4 9"},
          {R"({"reqBody": {"traceId": "tPAGE", "requestId": "rPAGE", "logId": "lPAGE",
                "device_id": PAGE, "uuid": "uPAGE", "s_v_web_id": "vPAGE", "platform": "pc",
                "timezone": "Asia/Shanghai", "browser_language": "zh-CN", "callback": "jPAGE",
                "isRealTime": true, "aid": 1128, "current": PAGE}})",
           "1 2 4 9"},
          {R"({"url": "https://ads.test/list?endDate=2025-03-10&a%5Fbogus=bPAGE&cur%72ent=PAGE",
                "reqBody": ""})",
           "1 2 4 9"},
      }) {
    EXPECT_EQ(sweep(report), remaining) << report;
  }
}

// Today's list holds plans 1 to 7, three to a page, and plan 8 has left it. Each step is a page by
// its number, "-" after it when the request leaves its size out, or "wait" for more than the time
// between two pages. Each case is walked twice, with a wait between. Every way of telling the
// page's place gives the same.
TEST_F(Pruning, OnlyEveryPageFromTheFirstToTheLastEndsASweepInAnyOrder) {
  using Place =
      std::function<void(JsonObject & request, JsonObject & answer, int page, bool sized)>;
  const std::initializer_list<std::pair<const char*, Place>> places{
      {"the request's page",
       [](JsonObject& request, JsonObject&, int page, bool sized) {
         request.set("page", page);
         if (sized) request.set("pageSize", 3);
       }},
      {"the request's page in the address",
       [](JsonObject& request, JsonObject&, int page, bool sized) {
         request.set("url", fmt::format("https://ads.test/list?aavid=1700000001&currentPage={}{}",
                                        page, sized ? "&page_size=3" : ""));
       }},
      {"the request's offset",
       [](JsonObject& request, JsonObject&, int page, bool sized) {
         request.set("offset", 3 * (page - 1));
         if (sized) request.set("limit", 3);
       }},
      {"the answer's page", [](JsonObject&, JsonObject& answer, int page,
                               bool) { answer.find("pagination")->as_object().set("page", page); }},
  };
  struct Case {
    const char* steps;
    const char* left;
  };
  for (const auto& [place, tell] : places) {
    for (const Case& given : std::initializer_list<Case>{
             {"1 2 3", "1 2 3 4 5 6 7"},
             {"3 1 2", "1 2 3 4 5 6 7"},
             {"1- 2 3", "1 2 3 4 5 6 7"},
             {"1 2 2 3", "1 2 3 4 5 6 7"},
             {"1 3", "1 2 3 4 5 6 7 8"},
             {"2 3", "1 2 3 4 5 6 7 8"},
             {"1 wait 2 3", "1 2 3 4 5 6 7 8"},
             {"1 2 wait 3", "1 2 3 4 5 6 7 8"},
         }) {
      test::TestAds store;
      store.ingest_day(
          TODAY, test::plan_list({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}}));
      for (const std::string& step : split(fmt::format("{0} wait {0}", given.steps), " ")) {
        if (step == "wait") {
          store.time.advance(181);
          continue;
        }
        const int page = step[0] - '0';
        std::vector<test::Plan> plans;
        for (int id = 3 * page - 2; id <= std::min(3 * page, 7); ++id) plans.push_back({id, 2});
        JsonObject answer = test::plan_list(plans, 3).as_object();
        JsonObject request{{"start_time", TODAY}, {"end_time", TODAY}};
        tell(request, answer, page, !step.ends_with("-"));
        JsonObject report;
        if (Json url = request.take("url"); !url.is_null()) report.set("url", std::move(url));
        report.set("reqBody", request);
        store.ingest(answer, report);
      }
      Session sql(store.db);
      EXPECT_EQ(join(sql.column<std::string>("SELECT scope_id FROM qc_daily ORDER BY 1"), " "),
                given.left)
          << place << ": " << given.steps;
    }
  }
}

// Where the answer counts the list's plans, its pages are the whole list once they hold them all.
// Each list is paged through twice.
TEST_F(Pruning, AListsCountTellsWhenItsPagesAreWhole) {
  const auto counted = [](const std::vector<test::Plan>& plans, int size, int total) {
    JsonObject answer = test::plan_list(plans, size).as_object();
    answer.set("pagination", JsonObject{{"total", total}});
    if (size != 10) answer.find("pagination")->as_object().set("pageSize", size);
    return Json(std::move(answer));
  };
  for (int pass = 0; pass < 2; ++pass) ingest_day(TODAY, counted({{1, 1}, {2, 1}, {4, 1}}, 10, 4));
  EXPECT_EQ(left(), "1 2 3 4 9") << "one of four plans is missing";
  time.advance(181);
  for (int pass = 0; pass < 2; ++pass) {
    ingest_day(TODAY, counted({{1, 1}, {2, 1}}, 2, 3));
    ingest_day(TODAY, counted({{4, 1}}, 2, 3));
  }
  EXPECT_EQ(left(), "1 2 4 9") << "a short last page";
  time.advance(181);
  for (int pass = 0; pass < 2; ++pass) {
    ingest_day(TODAY, counted({{2, 1}}, 1, 2));
    ingest_day(TODAY, counted({{1, 1}}, 1, 2));
  }
  EXPECT_EQ(left(), "1 2 9") << "a full last page";
}

// What an answer says of its page is read under the names that answers give it, and a count that
// its own pages contradict tells nothing.
TEST_F(Pruning, AnAnswersWordsOnItsPageAreReadAndDoubtedWhereTheyDisagree) {
  const auto answer = [](const std::vector<test::Plan>& plans, const char* under,
                         const JsonObject& paging) {
    JsonObject body = test::plan_list(plans).as_object();
    body.take("pagination");
    body.set(under, paging);
    return Json(std::move(body));
  };
  const struct {
    std::vector<test::Plan> plans;
    const char* under;
    JsonObject paging;
  } kept[] = {
      {{{1, 1}, {2, 1}}, "pagination", {{"page", 1}, {"page_size", 2}}},
      {{{1, 1}, {2, 1}}, "pagination", {{"current", 1}, {"size", 2}}},
      {{{3, 1}, {4, 1}}, "pagination", {{"page", 2}, {"limit", 2}, {"total", 2}}},
      {{{1, 1}, {2, 1}}, "pagination", {{"page", 1}, {"pageSize", 2}, {"total", 1}}},
      {{{1, 1}, {2, 1}}, "page_info", {{"page", 1}, {"total_count", 4}}},
  };
  for (const auto& [plans, under, paging] : kept) {
    time.advance(181);
    ingest_day(TODAY, answer(plans, under, paging));
    ingest_day(TODAY, answer(plans, under, paging));
    EXPECT_EQ(left(), "1 2 3 4 9") << dump_json(paging);
  }

  time.advance(181);
  for (int pass = 0; pass < 2; ++pass) {
    ingest_day(TODAY, answer({{1, 1}, {2, 1}}, "pagination",
                             {{"page", 1}, {"page_size", 2}, {"total", 3}}));
    ingest_day(TODAY,
               answer({{4, 1}}, "pagination", {{"page", 2}, {"page_size", 2}, {"total", 3}}));
  }
  EXPECT_EQ(left(), "1 2 4 9");
}

// Today's list holds plans 1 to 7 (and 9 when it joins), three to a page, and plan 8 has left it,
// or is still in it where a page shows it. Each step is a page: the value of the request's paging
// member (a number, a text, '' for an empty text, or - for no member), ":" and the plans that it
// shows, and "/" and the list's count where the answer gives one; or "wait" for more than the time
// between two pages. Where `answer_adds` is given, the answer numbers its page too, as the request
// does plus that much.
struct Walk : test::TestAds {
  Walk() {
    ingest_day(TODAY,
               test::plan_list({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}}));
  }

  std::string walk(const std::string& member, const std::string& steps,
                   std::optional<int> answer_adds = std::nullopt) {
    for (const std::string& step : split(steps, " ")) {
      if (step == "wait") {
        time.advance(181);
        continue;
      }
      const std::vector<std::string> place_and_page = split(step, ":");
      const std::vector<std::string> plans_and_count = split(place_and_page[1], "/");
      std::vector<test::Plan> plans;
      for (const std::string& id : split(plans_and_count[0], ",")) {
        plans.push_back({std::stoi(id), 2});
      }
      JsonObject answer = test::plan_list(plans, 3).as_object();
      if (plans_and_count.size() > 1) {
        answer.find("pagination")->as_object().set("total", std::stoi(plans_and_count[1]));
      }
      JsonObject request{{"start_time", TODAY}, {"end_time", TODAY}};
      const std::string& place = place_and_page[0];
      if (place == "''") {
        request.set(member, "");
      } else if (place != "-") {
        request.set(member, is_digits(place) ? Json(std::stoi(place)) : Json(place));
      }
      if (answer_adds && is_digits(place)) {
        answer.find("pagination")->as_object().set("page", std::stoi(place) + *answer_adds);
      }
      ingest(answer, {{"reqBody", request}});
    }
    Session sql(db);
    return join(sql.column<std::string>("SELECT scope_id FROM qc_daily ORDER BY 1"), " ");
  }
};

struct WalkCase {
  const char* story;
  const char* member;
  const char* steps;
  const char* left;
};

// A sweep ends only where its pages prove the list whole and standing still, and a plan goes once
// two sweeps lack it. Plan 4 passes plan 3 while the user pages; plan 2 is deleted in the console,
// and the list counts 7 plans from then on; or the pages do not say where they lie.
TEST(PruningWalks, ASweepEndsOnlyWhereItsPagesProveTheListWholeAndStill) {
  for (const WalkCase& given : std::initializer_list<WalkCase>{
           {"it stood still", "page", "1:1,2,3 2:4,5,6 3:7", "1 2 3 4 5 6 7 8"},
           {"it stood still, twice", "page", "1:1,2,3 2:4,5,6 3:7 1:1,2,3 2:4,5,6 3:7",
            "1 2 3 4 5 6 7"},
           {"4 passed 3", "page", "1:1,2,3 2:3,5,6 3:7", "1 2 3 4 5 6 7 8"},
           {"4 passed 3 on the second pass", "page", "1:1,2,3 2:4,5,6 3:7 1:1,2,3 2:3,5,6 3:7",
            "1 2 3 4 5 6 7 8"},
           {"4 passed 3, by offsets", "offset", "0:1,2,3 3:3,5,6 6:7", "1 2 3 4 5 6 7 8"},
           {"the page that moved is loaded again", "page", "1:1,2,3 2:3,5,6 3:7 1:1,2,4",
            "1 2 3 4 5 6 7 8"},
           {"and a fresh pass", "page", "1:1,2,3 2:3,5,6 3:7 1:1,2,4 2:3,5,6 3:7 1:1,2,4",
            "1 2 3 4 5 6 7"},
           {"it stood still, counted", "page",
            "1:1,2,3/7 2:4,5,6/7 3:7/7 1:1,2,3/7 2:4,5,6/7 3:7/7", "1 2 3 4 5 6 7"},
           {"it stood still, counted and unplaced", "-",
            "-:1,2,3/7 -:4,5,6/7 -:7/7 -:1,2,3/7 -:4,5,6/7 -:7/7", "1 2 3 4 5 6 7"},
           {"2 left after page 1", "page", "1:1,2,3/8 2:5,6,7/7 3:8/7", "1 2 3 4 5 6 7 8"},
           {"2 left after page 1, unplaced", "-", "-:1,2,3/8 -:5,6,7/7 -:8/7", "1 2 3 4 5 6 7 8"},
           {"page 1 is loaded again, and a pass", "page",
            "1:1,2,3/8 2:5,6,7/7 3:8/7 1:1,3,4/7 2:5,6,7/7 3:8/7 1:1,3,4/7", "1 3 4 5 6 7 8"},
           {"pages are loaded again with the new count, and a pass", "-",
            "-:1,2,3/8 -:4,5,6/8 -:7/7 -:1,2,3/7 -:4,5,6/7 -:7/7 -:1,2,3/7 -:4,5,6/7",
            "1 2 3 4 5 6 7"},
           {"2 left after two pages, unplaced, and two passes", "-",
            "-:1,2,3/8 -:4,5,6/8 -:1,3,4/7 -:5,6,7/7 -:8/7 -:1,3,4/7 -:5,6,7/7 -:8/7",
            "1 3 4 5 6 7 8"},
           {"7 left the last page, unplaced, and two passes", "-",
            "-:7/7 -:1,2,3/7 -:1,2,3/6 -:4,5,6/6 -:1,2,3/6 -:4,5,6/6", "1 2 3 4 5 6"},
           {"2 left and 9 came while page 1 was held, unplaced, and two passes", "-",
            "-:1,2,3/8 -:9,1,3/8 -:4,5,6/8 -:7,8/8 -:9,1,3/8 -:4,5,6/8 -:7,8/8", "1 3 4 5 6 7 8 9"},
           {"back a page", "pageIndex", "1:1,2,3 2:4,5,6 3:7 2:4,5,6 3:7", "1 2 3 4 5 6 7 8"},
           {"to the last page", "pageIndex", "1:1,2,3 2:4,5,6 3:7 1:1,2,3 3:7", "1 2 3 4 5 6 7 8"},
           {"straight to the last page", "pageIndex", "3:7", "1 2 3 4 5 6 7 8"},
           {"a pause", "pageIndex", "1:1,2,3 2:4,5,6 3:7 1:1,2,3 wait 2:4,5,6 3:7",
            "1 2 3 4 5 6 7 8"},
           {"an index from 0", "pageIndex", "0:1,2,3 1:4,5,6 2:7 1:4,5,6 2:7 0:1,2,3",
            "1 2 3 4 5 6 7"},
           {"a page from 0", "page", "0:1,2,3 1:4,5,6 2:7 1:4,5,6 2:7 0:1,2,3", "1 2 3 4 5 6 7"},
           {"a changed last page", "cursor", "'':1,2,3 c3:4,5,6 c6:7 c6:7,9", "1 2 3 4 5 6 7 8 9"},
           {"a pause", "cursor", "'':1,2,3 c3:4,5,6 c6:7 '':1,2,3 wait c3:4,5,6 c6:7",
            "1 2 3 4 5 6 7 8"},
           {"a cursor that is an offset", "cursor", "'':1,2,3 3:4,5,6 6:7 3:4,5,6 6:7 '':1,2,3",
            "1 2 3 4 5 6 7"},
           {"offsets", "offset", "0:1,2,3 3:4,5,6 6:7 3:4,5,6 6:7 0:1,2,3", "1 2 3 4 5 6 7"},
           {"the last page refreshes after a pause", "-", "-:1,2,3 -:4,5,6 wait -:7 -:7",
            "1 2 3 4 5 6 7 8"},
           {"the last page refreshes after pauses", "-", "-:4,5,6 wait -:7 wait -:7",
            "1 2 3 4 5 6 7 8"},
           {"a list on one page", "-", "-:1,2 -:1,2", "1 2"},
           {"a list on one page", "cursor", "'':1,2 '':1,2", "1 2"},
       }) {
    EXPECT_EQ(Walk().walk(given.member, given.steps), given.left)
        << given.story << ": " << given.member << " " << given.steps;
  }
}

// The answer numbers its page from its own start, which the request's number of the same page
// shows; it is the request's own where the two say the same.
TEST(PruningWalks, AnAnswersPageNumberCountsFromItsOwnStart) {
  struct Case {
    const char* story;
    const char* member;
    int answer_adds;
    const char* steps;
    const char* left;
  };
  for (const Case& given : std::initializer_list<Case>{
           {"a request from 0, an answer from 1", "page", 1,
            "0:1,2,3 1:4,5,6 2:7 0:1,2,3 1:4,5,6 2:7", "1 2 3 4 5 6 7"},
           {"both from 0", "page", 0, "0:1,2,3 1:4,5,6 2:7 0:1,2,3 1:4,5,6 2:7", "1 2 3 4 5 6 7"},
           {"both from 1", "page", 0, "1:1,2,3 2:4,5,6 3:7 1:1,2,3 2:4,5,6 3:7", "1 2 3 4 5 6 7"},
           {"the answer tells the first page from its request", "page", 1, "1:4,5,6 2:7",
            "1 2 3 4 5 6 7 8"},
           {"an index from 0, an answer from 1", "pageIndex", 1,
            "0:1,2,3 1:4,5,6 2:7 0:1,2,3 1:4,5,6 2:7", "1 2 3 4 5 6 7"},
           {"an index and an answer from 0", "pageIndex", 0,
            "0:1,2,3 1:4,5,6 2:7 0:1,2,3 1:4,5,6 2:7", "1 2 3 4 5 6 7"},
       }) {
    EXPECT_EQ(Walk().walk(given.member, given.steps, given.answer_adds), given.left)
        << given.story << ": " << given.member << " " << given.steps;
  }
}

// Plans 1 to 3 are of one account and 5 and 6 of another, named by the request or the address in
// the forms that tell the list's account apart.
TEST(PruningWalks, APageIsOfTheAccountThatItsListingNames) {
  const auto of = [](const char* member, const Json& account) {
    JsonObject request{{"start_time", TODAY}, {"end_time", TODAY}, {member, account}};
    return JsonObject{{"reqBody", request}};
  };
  const auto form = [](const char* account) {
    return JsonObject{{"url", "https://ads.test/list?endDate=2025-03-10"},
                      {"reqBody", fmt::format("advertiser_id={}&start_time=2025-03-10", account)}};
  };
  for (const auto& [named, first, second] :
       std::initializer_list<std::tuple<const char*, JsonObject, JsonObject>>{
           {"advertiserId", of("advertiserId", 1700000001), of("advertiserId", 1700000002)},
           {"aavid", of("aavid", "1700000001"), of("aavid", "1700000002")},
           {"a form", form("1700000001"), form("1700000002")},
           {"an object of the request", of("common", JsonObject{{"advertiser_id", "1700000001"}}),
            of("common", JsonObject{{"advertiser_id", "1700000002"}})},
           {"a list of one", of("advertiser_id", JsonArray{"1700000001"}),
            of("advertiser_id", JsonArray{"1700000002"})},
           {"the address, in capitals",
            {{"url", "https://ads.test/list?AAVID=1700000001&endDate=2025-03-10"}},
            {{"url", "https://ads.test/list?AAVID=1700000002&endDate=2025-03-10"}}},
       }) {
    test::TestAds store;
    store.ingest(test::plan_list({{1, 1}, {2, 1}, {3, 1}}), first);
    store.ingest(test::plan_list({{5, 1}, {6, 1}}), second);
    store.ingest(test::plan_list({{1, 1}, {2, 1}}), first);
    store.ingest(test::plan_list({{5, 1}, {6, 1}}), second);
    store.ingest(test::plan_list({{1, 1}, {2, 1}}), first);
    EXPECT_EQ(store.rows("SELECT scope_id, aavid FROM qc_daily ORDER BY 1"), R"([
        ["1", "1700000001"], ["2", "1700000001"], ["5", "1700000002"], ["6", "1700000002"]])"_json)
        << named;
  }
}

// The console's list of one shop's plans for today as it stands at each moment, paged as the
// example capture pages it: the request's `page` and `pageSize`, the answer's `pagination` with its
// `page`, and with the list's `total` where it is counted. The plans are stored beforehand by a
// search, which sweeps nothing. Each step loads a page by its number, deletes a plan in the console
// ("-3"), creates one on top of the list ("+21") or at its end ("21+"), or waits ("wait").
struct Console : test::TestAds {
  Console(int plans, int page_size, bool with_count) : size(page_size), counted(with_count) {
    open("S1", plans);
  }

  // From now on the steps go to this shop's list.
  void open(std::string shop_id, int plans) {
    shop = std::move(shop_id);
    live.clear();
    shown.clear();
    for (int id = 1; id <= plans; ++id) live.push_back(id);
    show(live, {{"start_time", TODAY}, {"end_time", TODAY}, {"keyword", "p"}}, plans);
  }

  void run(const std::string& steps) {
    for (const std::string& step : split(steps, " ")) {
      if (step == "wait") {
        time.advance(181);
      } else if (step.starts_with("-")) {
        std::erase(live, std::stoi(step.substr(1)));
      } else if (step.starts_with("+")) {
        live.insert(live.begin(), std::stoi(step.substr(1)));
      } else if (step.ends_with("+")) {
        live.push_back(std::stoi(step));
      } else {
        load(std::stoi(step));
      }
    }
  }

  void load(int number) {
    const auto from = live.begin() + std::min<ptrdiff_t>(std::ssize(live), (number - 1) * size);
    show({from, std::min(from + size, live.end())},
         {{"start_time", TODAY}, {"end_time", TODAY}, {"page", number}, {"pageSize", size}}, size,
         number);
  }

  // The plans that live and were shown, but whose rows are gone.
  std::string lost() {
    std::vector<std::string> lost;
    for (const int id : live) {
      if (shown.contains(id) && !holds(id)) lost.push_back(std::to_string(id));
    }
    return join(lost, " ");
  }
  bool holds(int id) {
    Session sql(db);
    return sql.exists("SELECT 1 FROM qc_daily WHERE shop_id=? AND scope_id=?", shop,
                      std::to_string(id));
  }

  const int size;
  const bool counted;
  std::string shop;
  std::vector<int> live;
  std::set<int> shown;

 private:
  void show(const std::vector<int>& ids, JsonObject request, int page_size, int number = 0) {
    std::vector<test::Plan> plans;
    for (const int id : ids) plans.push_back({id, 1});
    shown.insert(ids.begin(), ids.end());
    JsonObject answer = test::plan_list(plans, page_size).as_object();
    JsonObject& pagination = answer.find("pagination")->as_object();
    if (number > 0) pagination.set("page", number);
    if (counted) pagination.set("total", live.size());
    ingest(answer, {{"shopId", shop}, {"reqBody", std::move(request)}});
  }
};

// A plan deleted or created in the console while the user pages shifts the plans after it across
// the pages' borders, which no page can show: the pages are those of a smaller or larger list
// that stood still. So one whole sweep may lack a live plan, and no plan goes on its word alone.
TEST(PruningConsole, APlanDeletedOrCreatedElsewhereWhileTheUserPagesCostsNoLivePlan) {
  struct Case {
    const char* story;
    int plans;
    bool counted;
    const char* steps;
    int gone;  // the plan that left, 0 for none
  };
  for (const Case& given : std::initializer_list<Case>{
           {"3 is deleted before page 2 is loaded again", 20, false, "1 2 -3 2", 3},
           {"5 is deleted after a pass", 25, false, "1 2 3 1 -5 2 3", 5},
           {"a plan is created while page 2 is held", 15, false, "1 2 2 +16 1", 0},
           {"a plan is created between pages 3 and 1", 25, false, "1 3 +26 1 2", 0},
           {"one deleted and one created keep the count", 20, true, "1 2 1 -2 21+ 2", 2},
       }) {
    Console console(given.plans, 10, given.counted);
    console.run(given.steps);
    EXPECT_EQ(console.lost(), "") << given.story;
    // Once the list stands still, two passes take away what left it.
    console.run(given.plans > 20 ? "1 2 3 1 2 3" : "1 2 1 2");
    EXPECT_EQ(console.lost(), "") << given.story;
    if (given.gone) {
      EXPECT_FALSE(console.holds(given.gone)) << given.story;
    }
  }
}

// Every walk of four page loads through 25 plans, ten to a page, with a plan deleted or created in
// the console between its second and third loads. Each walk is of a shop of its own.
struct OneChange : testing::TestWithParam<const char*> {};

TEST_P(OneChange, NoWalkWithItLosesALivePlan) {
  constexpr int WALKS = 3 * 3 * 3 * 3;
  Console console(0, 10, false);
  for (int walk = 0; walk < WALKS; ++walk) {
    console.open(fmt::format("S{}", walk), 25);
    std::string steps;
    for (int load = 0, rest = walk; load < 4; ++load, rest /= 3) {
      if (load == 2) steps += std::string(GetParam()) + " ";
      steps += std::to_string(1 + rest % 3) + " ";
    }
    console.run(trim(steps));
    EXPECT_EQ(console.lost(), "") << steps;
  }
}

INSTANTIATE_TEST_SUITE_P(PruningConsole, OneChange, testing::Values("-5", "+26"));

// A list that stands still loses the plans that left it on the second whole pass, and only then.
TEST(PruningConsole, AListThatStoodStillLosesWhatLeftItOnTheSecondPass) {
  struct Case {
    const char* story;
    int plans;
    bool counted;
    const char* steps;
    bool gone;
  };
  for (const Case& given : std::initializer_list<Case>{
           {"one pass", 25, false, "-5 1 2 3", false},
           {"two passes", 25, false, "-5 1 2 3 1 2 3", true},
           {"two passes in another order", 25, false, "-5 3 1 2 2 1 3", true},
           {"the second pass starts where the first ended", 25, false, "-5 1 2 3 3 2 1", true},
           {"two passes with a pause between", 25, false, "-5 1 2 3 wait 1 2 3", true},
           {"a pause inside each pass", 25, false, "-5 1 2 wait 1 2 3 wait 3 2 1", true},
           {"pauses that end every pass", 25, false, "-5 1 2 wait 3 1 wait 2 3", false},
           {"one pass, counted", 25, true, "-5 1 2 3", false},
           {"two passes, counted", 25, true, "-5 1 2 3 2 1 3", true},
           {"a list on one page, loaded once", 5, false, "-5 1", false},
           {"a list on one page, loaded twice", 5, false, "-5 1 1", true},
           {"a list on one full page, loaded twice", 11, false, "-5 1 1", false},
           {"a list on one full page, counted", 11, true, "-5 1 1", true},
       }) {
    Console console(given.plans, 10, given.counted);
    console.run(given.steps);
    EXPECT_EQ(console.lost(), "") << given.story;
    EXPECT_EQ(console.holds(5), !given.gone) << given.story;
  }
}

// A page that names two days, or whose address and request name different days, is of no day's
// list that is known: it removes nothing, and neither ends nor restarts today's sweep. Yesterday's
// list holds plans 1 to 3.
TEST_F(Pruning, APageThatNamesTwoDaysSweepsNeither) {
  const auto asked = [](const char* query, const Json& request) {
    return JsonObject{{"url", fmt::format("https://ads.test/list?{}", query)},
                      {"reqBody", request}};
  };
  const auto days = [](const char* from, const char* to) {
    return JsonObject{{"start_time", from}, {"end_time", to}};
  };
  for (const auto& [story, report] : std::initializer_list<std::pair<const char*, JsonObject>>{
           {"the request asks for yesterday, the address for today",
            asked("endDate=2025-03-10", days(YESTERDAY, YESTERDAY))},
           {"the address names yesterday, then today",
            asked("endDate=2025-03-09&endDate=2025-03-10", "")},
           {"the address names today, then yesterday",
            asked("endDate=2025-03-10&endDate=2025-03-09", "")},
           {"a form asks for yesterday",
            asked("endDate=2025-03-10", "start_time=2025-03-09&end_time=2025-03-09")},
           {"the request's own day",
            asked("date=2025-03-10", JsonObject{{"stat_date", YESTERDAY}})},
           {"the request names its day twice",
            asked("",
                  JsonObject{{"start_time", TODAY}, {"end_time", TODAY}, {"statDate", YESTERDAY}})},
           {"the request's day holds yesterday's bounds",
            asked("endDate=2025-03-10", JsonObject{{"date", JsonObject{{"start_date", YESTERDAY},
                                                                       {"end_date", YESTERDAY}}}})},
           {"the address's day is a list in JSON text",
            asked("endDate=2025-03-10&date=%5B%222025-03-09%22%5D", "")},
           {"one day's text names two",
            asked("endDate=2025-03-10", "stat_date=2025-03-10,2025-03-09")},
       }) {
    Listings store;
    store.ingest_day(YESTERDAY, test::plan_list({{1, 1}, {2, 1}, {3, 1}}));
    for (int pass = 0; pass < 2; ++pass) {
      store.page({{1, 1}, {2, 1}}, 1);
      store.ingest(test::plan_list({{3, 1}}, 2), report);
      store.ingest(test::plan_list({{3, 1}}, 2), report);
      store.page({{3, 1}}, 2);
    }
    EXPECT_EQ(store.left() + " | " + store.left(YESTERDAY), "1 2 3 9 | 1 2 3") << story;
  }
}

// Plans 1 to 4 were stored before plans were known by their account.
TEST_F(Pruning, AnAccountsListSweepsOnlyItsOwnPlansAndThoseOfNoKnownAccount) {
  const auto of = [](const char* account) {
    return JsonObject{{"url", fmt::format("https://ads.test/list?aavid={}", account)}};
  };
  // Each list is on one page, loaded twice.
  const auto list = [&](const std::vector<test::Plan>& plans, const char* account) {
    for (int pass = 0; pass < 2; ++pass) ingest_day(TODAY, test::plan_list(plans), of(account));
  };
  list({{1, 1}, {2, 1}}, "1700000001");
  EXPECT_EQ(left(), "1 2 9");
  list({{8, 1}}, "1700000002");
  EXPECT_EQ(left(), "1 2 8 9");
  ingest_day(TODAY, test::plan_report(TODAY, 3));
  list({{8, 1}}, "1700000002");
  EXPECT_EQ(left(), "1 2 8 9") << "a report that does not say whose keeps the plan's account";
  list({{2, 1}}, "1700000001");
  EXPECT_EQ(left(), "2 8 9");
  EXPECT_EQ(rows("SELECT scope_id, aavid FROM qc_daily WHERE shop_id='S1' ORDER BY 1"),
            R"([["2", "1700000001"], ["8", "1700000002"], ["9", ""]])"_json);
}

TEST_F(Pruning, ALastPageThatComesLateIsNotTheWholeList) {
  page({{1, 1}, {2, 1}});
  time.advance(180);
  page({{3, 1}});
  EXPECT_EQ(left(), "1 2 3 4 9");
}

TEST_F(Pruning, ALastPageThatIsLoadedAgainIsNotTheWholeList) {
  page({{1, 1}, {2, 1}}, 1);
  page({{3, 1}}, 2);
  page({{3, 2}}, 2);
  time.advance(3600);
  page({{3, 3}}, 2);
  EXPECT_EQ(left(), "1 2 3 4 9") << "one whole sweep";
  time.advance(181);
  page({{2, 1}}, 1);
  EXPECT_EQ(left(), "1 2 3 9");
  page({{2, 1}}, 1);
  EXPECT_EQ(left(), "2 9");
}

TEST_F(Pruning, APlanKeepsTheDaysOnWhichItWasOfTheOtherLane) {
  ingest_day(YESTERDAY, test::plan_list({{4, 1, 7}}));
  for (int pass = 0; pass < 2; ++pass) {
    page({{1, 1}, {2, 1}}, 1);
    page({{3, 1}}, 0, YESTERDAY);
    page({{3, 1}}, 2);
  }
  EXPECT_EQ(left(), "1 2 3 9");
  EXPECT_EQ(left(YESTERDAY), "3 4");
}

TEST_F(Pruning, NoRowGoesWithoutItsRecordAndTheCaptureStillCounts) {
  test::run_sql(db, R"(CREATE TRIGGER failing BEFORE INSERT ON qc_prune_log WHEN NEW.scope_id='4'
                       BEGIN SELECT RAISE(ABORT, 'broken'); END)");
  page({{5, 1}});
  page({{5, 1}});
  EXPECT_EQ(left(), "1 2 3 4 5 9");
  EXPECT_THAT(qc_prune_log_list(db), IsEmpty());
  EXPECT_THAT(log("qc-prune.log"), HasSubstr("EXC shop=S1 broken\n"));
}

TEST_F(Pruning, APlanDeletedByHandLosesAllItsDays) {
  page({{1, 1}}, 0, "2025-03-05");
  EXPECT_EQ(qc_plan_delete_local(db, "S2", "1"), 0);
  EXPECT_EQ(qc_plan_delete_local(db, "S1", "1"), 2);
  EXPECT_EQ(left() + left("2025-03-05"), "2 3 4 9");
  EXPECT_EQ(rows("SELECT lane, stat_date FROM qc_prune_log ORDER BY 2"),
            R"([["manual", "2025-03-05"], ["manual", "2025-03-10"]])"_json);
}

}  // namespace
}  // namespace tesmar::store
