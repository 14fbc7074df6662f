#include "hub/cloud/budget.h"
#include "hub/cloud/manifest_mails.h"
#include "store/pool/metadata.h"
#include "store/pool/transitions.h"
#include "store/replication/tombstones.h"
#include "support/test_cloud.h"

namespace tesmar::hub {
namespace {

using test::LanHub;

constexpr const char* FIRST = "3700000000000000000";

Json shared_state(LanHub& hub) {
  return test::select(hub.hub.db, R"(
      SELECT product_id, p.title, p.updated_at, m.note, video_id, kavri_status
      FROM products p LEFT JOIN product_meta m USING (product_id)
                      LEFT JOIN pool_videos USING (product_id)
      WHERE status='pooled' ORDER BY product_id, video_id)");
}

struct CloudAlignment : testing::Test, test::TestCloud {
  CloudAlignment() { settle(); }

  void pull(LanHub& hub) {
    hub.hub.cloud_group.cloud_pool_pull_all("手动");
    settle();
  }
  void expect_converged() { EXPECT_TRUE(shared_state(a) == shared_state(b)); }

  LanHub& a = add_member("甲");
  LanHub& b = add_member("乙");
};

TEST_F(CloudAlignment, TwoHubsConvergeWithinTheBudget) {
  test::fill_pool(a.hub.db, 130, 3);
  test::run_sql(a.hub.db, "UPDATE products SET title=hex(zeroblob(2500))");
  b.given_pooled("100001");
  pull(b);
  pull(a);
  EXPECT_EQ(b.pool().size(), 131);
  expect_converged();

  store::product_note(b.hub.db, FIRST, "好卖");
  store::pool_out(a.hub.db, "100001");
  pull(a);
  EXPECT_EQ(a.pool().size(), 130) << "the peer's older copy stays out";
  pull(b);
  EXPECT_EQ(store::product_note_get(a.hub.db, FIRST), "好卖");
  expect_converged();
  EXPECT_EQ(b.logged("follow_remove"),
            R"([{"peer": "甲（云端组）", "removed": 1, "note": "对端墓碑（云端）"}])"_json);

  const size_t before = requests("/group/mail/send").size();
  pull(b);
  const JsonArray mails = requests("/group/mail/send");
  EXPECT_EQ(mails.size() - before, 4) << "two pages, and no details";
  EXPECT_EQ(mails.at(before)["payload"]["tombAfter"], "100001");
  for (const Json& mail : mails) EXPECT_LE(cloud_payload_size(mail["payload"]), CLOUD_MAIL_BUDGET);
}

TEST_F(CloudAlignment, AProductLargerThanAMailArrivesWholeAndCanStayRemoved) {
  test::fill_pool(a.hub.db, 1, 800);
  test::run_sql(a.hub.db, "UPDATE pool_videos SET file_path='/v.mp4' WHERE kavri_status='完成'");
  pull(b);
  expect_converged();
  EXPECT_EQ(test::select(b.hub.db, "SELECT COUNT(*) FROM pool_videos WHERE remote_url!=''"),
            "[[400]]"_json);

  store::pool_out(b.hub.db, FIRST);
  pull(b);
  EXPECT_THAT(b.pool(), IsEmpty());
  const Json last = b.logged("cloud_sync_in").items().at(0);
  EXPECT_EQ(last["products"], 0);
  EXPECT_GT(last["rejected"].as_int(), 0);

  b.hub.config.patch_app_config("group", {{"followRemove", true}});
  pull(b);
  EXPECT_EQ(b.logged("manifest_in").items().at(0), R"({"peer": "甲（云端组）", "total": 1,
                                       "want": 0, "tombBlocked": 1, "detailReq": 0})"_json);
}

TEST_F(CloudAlignment, WhatAnOutageCutsOffComesWithTheNextPass) {
  test::fill_pool(a.hub.db, 25, 1);
  // The request, the page and the first batch of ids go through.
  override_answer("/group/mail/send", nullptr, 502, /*skip=*/3);
  pull(b);
  EXPECT_THAT(b.log(), HasSubstr("甲（云端组） 清单 25 件，本地缺 25 件（已请求 12 件明细）"));
  EXPECT_EQ(b.logged("cloud_sync_in"),
            R"([{"peer": "甲（云端组）", "ok": false, "err": "明细请求寄信失败"}])"_json);
  EXPECT_THAT(a.log(), HasSubstr("云端池子明细请求（乙）：回 0 件，回寄中断"));

  recover();
  pull(b);
  expect_converged();
}

struct ManifestPages : testing::Test, test::TestStore {
  // Its cursor, its number of entries and `next`.
  Json page_at(const Json& cursor) {
    const JsonObject reply = manifest_reply(db, {{"cursor", cursor}});
    EXPECT_LE(cloud_payload_size(reply), CLOUD_MAIL_BUDGET);
    return JsonArray{reply["cursor"], reply["products"].items().size(), reply["next"]};
  }
};

TEST_F(ManifestPages, AnyCursorGivesAPage) {
  test::fill_pool(db, 300, 1);
  const Json cases = R"([[-5, [0, 120, 120]], ["x", [0, 120, 120]], [3.9, [3, 120, 123]],
      [" 120", [120, 120, 240]], [180, [180, 120, null]], [240, [240, 60, null]],
      [9223372036854775807, [9223372036854775807, 0, null]]])"_json;
  for (const Json& given : cases.items()) EXPECT_EQ(page_at(given.items()[0]), given.items()[1]);
  EXPECT_FALSE(manifest_reply(db, {}).contains("tombs"));
}

TEST_F(ManifestPages, AnEntryThatFitsNoMailHidesNoOther) {
  test::fill_pool(db, 3, 4800);
  test::run_sql(db, "UPDATE pool_videos SET kavri_status='' WHERE product_id LIKE '%1'");
  EXPECT_EQ(page_at(0), "[0, 0, 1]"_json);
  EXPECT_EQ(page_at(1), "[1, 1, 2]"_json);
  EXPECT_EQ(page_at(2), "[2, 0, null]"_json);

  const Json entry = manifest_reply(db, {{"cursor", 1}})["products"].items().at(0);
  EXPECT_EQ(entry["videoIds"].items().size(), 60);
  EXPECT_EQ(entry["v"], 4800);
}

TEST_F(ManifestPages, TombstonesGiveWayToAnEntryThatFitsAMail) {
  test::fill_pool(db, 2, 2400);
  std::vector<std::string> ids;
  for (int id = 100000; id < 100120; ++id) ids.push_back(std::to_string(id));
  store::pool_tombstone_add(db, ids, "2025-03-01 00:00:00", std::string(500, 'x'));
  EXPECT_EQ(page_at(0), "[0, 1, 1]"_json);
  EXPECT_EQ(page_at(1), "[1, 1, null]"_json);
  const JsonObject reply = manifest_reply(db, {});
  EXPECT_THAT(reply["tombs"].items(), Not(IsEmpty()));
  EXPECT_EQ(reply["tombTruncated"], true);
}

TEST_F(ManifestPages, TombstonesCountAgainstTheBudget) {
  test::fill_pool(db, 120, 8);
  EXPECT_EQ(page_at(0), "[0, 120, null]"_json);
  std::vector<std::string> ids;
  for (int id = 100000; id < 100120; ++id) ids.push_back(std::to_string(id));
  store::pool_tombstone_add(db, ids, "2025-03-01 00:00:00", "甲");
  EXPECT_EQ(page_at(0), "[0, 84, 84]"_json);
  EXPECT_EQ(manifest_reply(db, {})["tombTruncated"], true);
  EXPECT_EQ(manifest_reply(db, {{"tombSince", "2025-03-01 00:00:00"},
                                {"tombAfter", "100000"}})["tombTruncated"],
            false);

  store::pool_tombstone_add(db, ids, "2025-03-02 00:00:00", std::string(500, 'x'));
  EXPECT_NE(page_at(0).items()[1], 0);
  EXPECT_EQ(manifest_reply(db, {})["tombs"].items().size(), 84);
}

}  // namespace
}  // namespace tesmar::hub
