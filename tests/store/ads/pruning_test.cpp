#include "store/ads/prune_log.h"
#include "support/test_ads.h"

namespace tesmar::store {
namespace {

using test::TODAY;

// Plans 1 to 4 are cost-controlled and plan 9 is of the volume lane. A page holds two plans.
struct Pruning : testing::Test, test::TestAds {
  Pruning() { ingest_day(TODAY, test::plan_list({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {9, 1, 7}}, 5)); }

  void page(const std::vector<test::Plan>& plans, const char* day = TODAY) {
    ingest_day(day, test::plan_list(plans, 2));
  }
  std::string left(const std::string& day = TODAY) {
    Session sql(db);
    return join(
        sql.column<std::string>(
            "SELECT scope_id FROM qc_daily WHERE shop_id='S1' AND stat_date=? ORDER BY 1", day),
        " ");
  }
};

TEST_F(Pruning, AWholeSweepRemovesWhatItsLaneNoLongerLists) {
  ingest_day(TODAY, test::plan_list({{3, 1}}), {{"shopId", "S2"}});
  ingest_day("2025-03-09", test::plan_list({{3, 1}, {9, 1, 7}}));
  page({{1, 1}, {2, 1}});
  EXPECT_EQ(left(), "1 2 3 4 9");
  time.advance(179);
  page({{4, 1}});
  EXPECT_EQ(left(), "1 2 4 9");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM qc_daily WHERE scope_id='3'"), "[[2]]"_json);
  EXPECT_EQ(Json(qc_prune_log_list(db)), R"([{"ts": "2025-03-10 12:03:04", "shop_id": "S1",
      "lane": "ctl", "stat_date": "2025-03-10", "scope_id": "3", "scope_name": "plan 3"}])"_json);
  EXPECT_EQ(log("qc-prune.log"),
            "03-10 12:03:04 shop=S1 口径=ctl 日期=['2025-03-10'] 删 1 行: plan 3\n");
}

TEST_F(Pruning, OnlyAListOfOneDayInAKnownLaneCounts) {
  page({});
  ingest_days("2025-03-04", TODAY, test::plan_list({{1, 1}}));
  ingest_day(TODAY, test::plan_list({{1, 1}, {2, 1, 2}}));
  EXPECT_EQ(left(), "1 2 3 4 9");
  EXPECT_THAT(log("qc-prune.log"), HasSubstr("跳过未知口径 bids=[0, 2] shop=S1\n"));
  page({{8, 1, 1}});
  EXPECT_EQ(left(), "1 2 3 4 8");
}

TEST_F(Pruning, AListOfBothLanesSpeaksForAll) {
  time.advance(200);
  for (int i = 0; i < 2; ++i) ingest_day(TODAY, test::plan_list({{1, 1}, {8, 1, 1}}));
  EXPECT_EQ(left(), "1 8");
}

TEST_F(Pruning, ALastPageThatComesLateIsNotTheWholeList) {
  page({{1, 1}, {2, 1}});
  time.advance(180);
  page({{3, 1}});
  EXPECT_EQ(left(), "1 2 3 4 9");
}

TEST_F(Pruning, ALastPageThatIsLoadedAgainIsNotTheWholeList) {
  page({{1, 1}, {2, 1}});
  page({{3, 1}});
  page({{3, 2}});
  time.advance(3600);
  page({{3, 3}});
  EXPECT_EQ(left(), "1 2 3 9");
  page({{2, 1}});
  EXPECT_EQ(left(), "2 9");
}

TEST_F(Pruning, APlanKeepsTheDaysOnWhichItWasOfTheOtherLane) {
  ingest_day("2025-03-09", test::plan_list({{4, 1, 7}}));
  page({{1, 1}, {2, 1}});
  page({{3, 1}}, "2025-03-09");
  EXPECT_EQ(left(), "1 2 3 9");
  EXPECT_EQ(left("2025-03-09"), "3 4");
}

TEST_F(Pruning, NoRowGoesWithoutItsRecordAndTheCaptureStillCounts) {
  test::run_sql(db, R"(CREATE TRIGGER failing BEFORE INSERT ON qc_prune_log WHEN NEW.scope_id='4'
                       BEGIN SELECT RAISE(ABORT, 'broken'); END)");
  page({{5, 1}});
  EXPECT_EQ(left(), "1 2 3 4 5 9");
  EXPECT_THAT(qc_prune_log_list(db), IsEmpty());
  EXPECT_THAT(log("qc-prune.log"), HasSubstr("EXC shop=S1 broken\n"));
}

TEST_F(Pruning, APlanDeletedByHandLosesAllItsDays) {
  page({{1, 1}}, "2025-03-05");
  EXPECT_EQ(qc_plan_delete_local(db, "S2", "1"), 0);
  EXPECT_EQ(qc_plan_delete_local(db, "S1", "1"), 2);
  EXPECT_EQ(left() + left("2025-03-05"), "2 3 4 9");
  EXPECT_EQ(rows("SELECT lane, stat_date FROM qc_prune_log ORDER BY 2"),
            R"([["manual", "2025-03-05"], ["manual", "2025-03-10"]])"_json);
}

}  // namespace
}  // namespace tesmar::store
