#include "store/ads/plan_binding.h"
#include "support/script_signer.h"
#include "support/test_ads.h"

namespace tesmar::store {
namespace {

struct AdState : testing::Test, test::TestAds {
  void show(const char* shop, int64_t bid_type, const std::vector<const char*>& ids) {
    WindowEntries entries;
    for (const char* id : ids) entries[{"ad", id}].name = id + std::to_string(bid_type);
    time.advance(1);
    ads.display.qc_disp_put({"ad", shop}, bid_type, entries);
  }
  std::string shown(const char* shop) {
    std::string names;
    for (const auto& [key, entry] : ads.display.qc_disp_get({"ad", shop})) names += entry.name;
    return names;
  }
};

TEST_F(AdState, TheDisplayMergesItsTabsAndDropsTheOldest) {
  ads.parameters.disp_capacity = 3;
  show("S1", 0, {"a", "b"});
  show("S1", 7, {"b", "c"});
  EXPECT_EQ(shown("S1"), "a0b7c7");
  show("S1", 0, {"d"});
  EXPECT_EQ(shown("S1"), "b0c7a0d0");
  show("S2", 0, {"x"});
  show("S3", 0, {"y"});
  EXPECT_EQ(shown("S1") + shown("S2") + shown("S3"), "a0b0d0x0y0");
}

TEST_F(AdState, OnlyASignedScriptChangesTheParameters) {
  const test::ScriptSigner signer;
  const auto apply = [&](const JsonObject& script) {
    return apply_qc_script(ads.parameters, root.write("script.json", dump_json(script)),
                           signer.pubkey_hex(), db.clock().now());
  };
  JsonObject script = signer.sign(R"({
      "patterns": {"yestodayReject": [], "statQueryEndpoints": ["report", ""]},
      "policy": {"qcDispCapacity": 0, "qcDispMaxAgeSec": 60}})"_json);
  EXPECT_THAT(apply(script).rejected,
              ElementsAre("patterns.statQueryEndpoints", "policy.qcDispCapacity"));
  EXPECT_EQ(ads.parameters.disp_max_age_sec, 60);
  EXPECT_EQ(ads.parameters.disp_capacity, 64);
  const JsonObject trend{{"url", "/trend_yestoday?date=2025-03-10"}};
  EXPECT_EQ(ingest(test::account_card(1), trend)["rows"], 1);

  script.set("version", "forged");
  EXPECT_EQ(apply(script).reason, "bad_signature");
  EXPECT_EQ(ingest(test::account_card(1), trend)["rows"], 0);
}

TEST_F(AdState, AProductPausesWithItsPlans) {
  test::run_sql(db, R"(
      INSERT INTO products(product_id, status, batch_date, created_at, updated_at)
      VALUES ('P', 'pooled', '', '', ''), ('Q', 'staging', '', '', '');
      INSERT INTO qc_daily(kind, shop_id, scope, stat_date, scope_id, scope_name, metrics, updated_at)
      VALUES ('ad', 'S1', 'ad', '1', '1', 'a', '{"delivery_status": "投放中"}', '1'),
             ('ad', 'S1', 'ad', '2', '1', 'a', '{"delivery_status": "已暂停"}', '2'),
             ('ad', 'S1', 'ad', '2', '2', 'b', '{"delivery_status": "投放中"}', '2'),
             ('ad', 'S1', 'ad', '2', '3', 'c', '{"delivery_status": "暂停"}', '2'))");
  qc_plan_bind(db, "P", "a", "", {});
  qc_plan_bind(db, "P", "b", "", {});
  qc_plan_bind(db, "Q", "c", "", {});
  const auto states = [&] {
    return rows(
        "SELECT p.status, m.status FROM qc_plan_map m JOIN products p USING(product_id) "
        "ORDER BY plan_name");
  };
  qc_plan_pause_apply(db, {" a ", "c", "unbound"});
  qc_plan_bind(db, "P", "a", "", {});
  EXPECT_EQ(states(),
            R"([["paused", "paused"], ["paused", "active"], ["staging", "paused"]])"_json);
  qc_plan_pause_apply(db, {"a", "b"});
  EXPECT_EQ(states(),
            R"([["pooled", "active"], ["pooled", "active"], ["staging", "paused"]])"_json);
}

}  // namespace
}  // namespace tesmar::store
