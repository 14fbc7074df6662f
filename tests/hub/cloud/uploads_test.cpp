#include "hub/cloud/uploads.h"

#include "support/test_cloud.h"

namespace tesmar::hub {
namespace {

struct Uploads : testing::Test, test::TestCloud {
  Uploads() {
    test::run_sql(hub.db, R"(
        CREATE TEMP TABLE n AS WITH RECURSIVE r(i) AS
          (SELECT 1 UNION ALL SELECT i+1 FROM r WHERE i<310) SELECT i FROM r;
        INSERT INTO lid_obs(lid, perf_t, wall_ms, recv_at) SELECT 'lid'||i, i/2.0, i, '' FROM n;
        INSERT INTO fp_ledger(fp, video_id, created_at, updated_at, pushed)
          SELECT printf('%040x', i), 7000000+i, '', '', 0 FROM n WHERE i<=60)");
  }

  void upload_both() {
    fp_report(hub.db, hub.cloud, hub.log);
    lidobs_report(hub.db, hub.cloud);
  }
  // Fingerprints and samples.
  Json waiting() {
    return test::select(hub.db, R"(
        SELECT (SELECT COUNT(*) FROM fp_ledger WHERE NOT pushed), (SELECT COUNT(*) FROM lid_obs))");
  }

  test::LanHub& pc = add_hub("pc-a");
  Hub& hub = pc.hub;
};

TEST_F(Uploads, BatchesGoOutOnceWithoutAGroup) {
  upload_both();
  EXPECT_EQ(waiting(), "[[10, 10]]"_json);
  EXPECT_THAT(pc.log(), HasSubstr("fp 上云 ok: 50/50 条"));
  EXPECT_EQ(requests("/lidobs/report").at(0)["samples"].items().at(0),
            R"({"lid": "lid1", "t": 0.5, "wall": 1})"_json);
  upload_both();
  upload_both();
  EXPECT_EQ(waiting(), "[[0, 0]]"_json);
  EXPECT_EQ(requests("/fp/report").size() + requests("/lidobs/report").size(), 4);
}

TEST_F(Uploads, AFailedBatchComesBackWhole) {
  for (const Json& answer : {Json(), R"({"ok": true})"_json}) {
    override_answer("/fp/report", answer, 500);
    override_answer("/lidobs/report", answer, 500);
    upload_both();
    EXPECT_EQ(waiting(), "[[60, 310]]"_json);
  }
  EXPECT_THAT(pc.log(), HasSubstr("fp 上云失败（已回队 50 条）code=-"));
  EXPECT_THAT(pc.log(), HasSubstr("fp 上云失败（已回队 50 条）code=500"));

  const siblings::CloudClient throwing(hub.paths.tesmar_json(),
                                       Clock([]() -> double { throw std::bad_alloc(); }));
  EXPECT_THROW(fp_report(hub.db, throwing, hub.log), std::bad_alloc);
  EXPECT_THROW(lidobs_report(hub.db, throwing), std::bad_alloc);
  EXPECT_EQ(waiting(), "[[60, 310]]"_json);
}

TEST_F(Uploads, NothingIsSentWhileTheCloudIsOff) {
  hub.config.patch_app_config("cloud", {{"enabled", false}});
  hub.cloud_identity.set_identity({INVITE, "editor", "甲"});
  upload_both();
  hub.cloud_group.collect_mail();
  hub.cloud_group.cloud_pool_pull_all("手动");
  EXPECT_EQ(pc.post("/api/group/cloud/status")["offline"], true);
  EXPECT_EQ(traffic(), "");
  EXPECT_EQ(waiting(), "[[60, 310]]"_json);
}

// Without a cloud or an identity to sign with, a pass has nothing to fail at: the batches wait,
// unreported, for the settings under which they can go.
TEST_F(Uploads, WhatCannotBeSentWaitsWithoutAFailure) {
  for (const JsonObject& cloud : {JsonObject{{"enabled", false}}, JsonObject{{"apiBase", ""}},
                                  JsonObject{{"deviceId", ""}}, JsonObject{{"deviceSecret", ""}}}) {
    hub.config.patch_app_config("cloud", settings_for("pc-a"));
    hub.config.patch_app_config("cloud", cloud);
    upload_both();
    EXPECT_EQ(waiting(), "[[60, 310]]"_json) << cloud;
  }
  EXPECT_EQ(traffic(), "");
  EXPECT_THAT(pc.log(), Not(HasSubstr("上云")));

  hub.config.patch_app_config("cloud", settings_for("pc-a"));
  upload_both();
  EXPECT_EQ(waiting(), "[[10, 10]]"_json);
}

}  // namespace
}  // namespace tesmar::hub
