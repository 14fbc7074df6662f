#include "store/pool/metadata.h"
#include "support/test_cloud.h"

namespace tesmar::hub {
namespace {

using test::LanHub;

struct CloudMails : testing::Test, test::TestCloud {
  CloudMails() { settle(); }

  // As if from `leader`.
  void mail_to_member(const Json& payload) {
    deliver("乙", JsonObject{{"from_fp", "甲"}, {"from_name", "甲"}, {"payload", payload}});
  }

  const JsonObject switches{{"metaAutoPush", true}, {"followRemove", true}};
  LanHub& leader = add_member("甲", "leader", switches);
  LanHub& member = add_member("乙", "editor", switches);
};

TEST_F(CloudMails, APushAnEditAndARemovalReachTheOtherHub) {
  leader.given_pooled("100001");
  leader.given_file("100001", "200001", "a.mp4", "x");
  sync_push_one(leader.hub.lan, "100001");
  settle();
  EXPECT_EQ(member.logged("push_in"), R"([{"peer": "甲（云端组）", "productId": "100001",
                                           "title": "箱", "new": true, "videos": 1}])"_json);
  EXPECT_THAT(dump_json(test::select(member.hub.db, "SELECT * FROM pool_videos")),
              HasSubstr("/api/video/stream?pid=100001&vid=200001"));

  store::product_note(member.hub.db, "100001", "好卖");
  meta_auto_push(member.hub.lan, "100001");
  settle();
  EXPECT_EQ(test::select(leader.hub.db, "SELECT note, remote_from FROM product_meta"),
            R"([["好卖", "remote:乙（云端组）"]])"_json);

  const size_t mails = requests("/group/mail/send").size();
  std::vector<std::string> ids;
  for (int id = 100001; id <= 100450; ++id) ids.push_back(std::to_string(id));
  group_remove_event(leader.hub.lan, ids);
  settle();
  EXPECT_THAT(member.pool(), IsEmpty());
  EXPECT_THAT(member.log(), HasSubstr("甲（云端组） 移除 400 个商品，本机同步移出 1 个"));
  EXPECT_EQ(leader.logged("remove_event"),
            R"([{"peer": "云端组", "removed": 450, "ok": true, "err": ""}])"_json);
  EXPECT_EQ(requests("/group/mail/send").size(), mails + 1) << "nothing is passed on";

  sync_push_one(leader.hub.lan, "100001");
  settle();
  EXPECT_THAT(member.log(), HasSubstr("云端信件落库失败（甲）：本机已删除且墓碑更晚，拒收回拉"));
}

TEST_F(CloudMails, AMalformedMailIsSkippedAndTheRestApplied) {
  mail_to_member(R"({"kind": "pool_push", "product": {"product_id": "100001"}})"_json);
  deliver("乙", "no envelope");
  const Json malformed = R"([null, [1], {"kind": "of a newer hub"}, {"kind": ["pool_push"]},
      {"kind": "pool_push", "product": 5}, {"kind": "pool_remove", "pids": "100001"},
      {"kind": "pool_remove", "pids": ["", null, 0]}, {"kind": "meta_push", "meta": {"a": 1}},
      {"kind": "meta_response", "meta": {}}, {"kind": "pool_detail_request", "pids": 7},
      {"kind": "pool_detail_response", "items": {"product": {"product_id": "100009"}}},
      {"kind": "pool_manifest_response", "products": {},
       "tombs": [{"productId": "100001", "removedAt": "2030-01-01 00:00:00"}]},
      {"kind": "pool_manifest_response", "products": [3, {}], "next": 120.0}])"_json;
  for (const Json& payload : malformed.items()) mail_to_member(payload);
  mail_to_member(R"({"kind": "pool_push", "product": {"product_id": "100002"}})"_json);
  member.hub.cloud_group.collect_mail();

  EXPECT_THAT(member.pool(), ElementsAre("100001", "100002"));
  EXPECT_THAT(take_mail("甲"), IsEmpty());
  EXPECT_THAT(member.log(), HasSubstr("云端信件落库异常: TypeError"));
  EXPECT_THAT(member.log(), HasSubstr("云端信件落库失败（甲）：product_id 缺失或非法"));
  EXPECT_EQ(member.logged("meta_pull"), R"([{"peer": "甲（云端组）", "ok": false,
                                             "err": "回件非法（对端版本过旧或载荷异常）"}])"_json);
}

TEST_F(CloudMails, ARefusalShowsTheSendersNameAsSent) {
  const Json push = R"({"kind": "pool_push"})"_json;
  const Json names = R"([null, "", 7])"_json;
  for (const Json& name : names.items()) {
    deliver("乙", JsonObject{{"from_fp", "甲"}, {"from_name", name}, {"payload", push}});
  }
  deliver("乙", JsonObject{{"from_fp", "甲"}, {"payload", push}});
  member.hub.cloud_group.collect_mail();
  for (const char* shown : {"None", "", "7"}) {
    EXPECT_THAT(member.log(),
                HasSubstr(fmt::format("云端信件落库失败（{}）：product_id 缺失或非法\n[", shown)));
  }
  EXPECT_THAT(member.log(), testing::EndsWith("云端信件落库失败（None）：product_id 缺失或非法\n"));
}

TEST_F(CloudMails, AViewerTakesEverythingAndGivesNothing) {
  member.post("/api/group/cloud/role", {{"role", "viewer"}});
  member.given_pooled("100001");
  leader.given_pooled("100002");
  member.hub.tasks.join();
  settle();
  EXPECT_THAT(member.pool(), ElementsAre("100001", "100002"));

  for (const char* kind : {"meta_request", "pool_manifest_request", "pool_detail_request"}) {
    mail_to_member(JsonObject{{"kind", kind}, {"pids", JsonArray{"100001"}}});
  }
  member.hub.cloud_group.collect_mail();
  group_remove_event(member.hub.lan, {"100001"});
  EXPECT_THAT(take_mail("甲"), IsEmpty());
  EXPECT_THAT(member.log(), HasSubstr("云端池子明细请求已忽略（甲）：本机为观察者身份"));
}

TEST_F(CloudMails, AMetadataReplyIsHalvedAndCountedAsMailed) {
  const auto pull = [&] {
    member.post("/api/pool/meta/pull", {{"target", JsonObject{{"ip", "cloud:甲"}}}});
    member.hub.tasks.join();
    settle();
    return leader.logged("meta_reply").items().at(0);
  };
  EXPECT_EQ(pull()["applied"], 0);
  EXPECT_THAT(member.log(), HasSubstr("甲（云端组） 回件为空"));

  test::fill_pool(leader.hub.db, 5, 1);
  test::fill_pool(member.hub.db, 5, 1);
  test::run_sql(leader.hub.db, "UPDATE product_meta SET note=hex(zeroblob(10000))");
  EXPECT_EQ(pull(), R"({"peer": "乙（云端组）", "applied": 2, "ok": true, "err": ""})"_json);
  EXPECT_THAT(leader.log(), HasSubstr("云端拉取请求（乙）：已回寄 2 条"));
  EXPECT_EQ(member.logged("meta_pull").items().at(0)["applied"], 2);

  override_answer("/group/mail/send", nullptr, 502, /*skip=*/2);
  EXPECT_EQ(pull(), R"({"peer": "乙（云端组）", "applied": 0, "ok": false,
                        "err": "回寄失败（云端不可达或载荷异常）"})"_json);
}

}  // namespace
}  // namespace tesmar::hub
