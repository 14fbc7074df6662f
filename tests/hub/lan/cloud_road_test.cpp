// What the LAN code hands to the cloud group.
#include "base/text.h"
#include "hub/lan/manual_push.h"
#include "hub/lan/meta_sync.h"
#include "store/pool/metadata.h"
#include "support/test_lan.h"

namespace tesmar::hub {
namespace {

// Notes each mail as its recipient, its kind and its sorted keys.
struct RecordingCloud : CloudGroup {
  bool cloud_mail_send(const std::string& to_fp, const JsonObject& payload) override {
    std::set<std::string> keys;
    for (const auto& member : payload) keys.insert(member.key);
    // The kind already stands before the colon, so a mail with no other key ends right after it.
    keys.erase("kind");
    mails.push_back(
        fmt::format("{}>{}: {}", to_fp, payload["kind"].as_text(), fmt::join(keys, " ")));
    // The mail is noted before this answer is given, so one that fails to send is in the list as
    // well.
    return reachable;
  }
  void cloud_remove_event(const std::vector<std::string>& ids, const std::string& from) override {
    mails.push_back(from + " removes " + join(ids, " "));
  }
  std::vector<PushTarget> cloud_push_targets() override { return {}; }
  int cloud_pool_pull_all(std::string_view) override { return 0; }

  bool reachable = true;
  std::vector<std::string> mails;
};

// The three switches are on and the product has a note and a file, so the role alone decides
// whether something is mailed.
struct CloudRoad : testing::Test, test::LanHub {
  CloudRoad()
      : LanHub({.config =
                    R"({"group": {"autoPush": 1, "metaAutoPush": 1, "followRemove": 1}})"_json}) {
    given_pooled("100001");
    given_file("100001", "200001", "a.mp4", "x");
    store::product_note(hub.db, "100001", "n");
  }

  void be(const std::string& role) { hub.cloud_identity.set_identity({"INVITE", role, "我"}); }
  void announce() {
    auto_push_pool(lan, "100001");
    meta_auto_push(lan, "100001");
    sync_push_one(lan, "100001");
  }

  RecordingCloud cloud;
  // Members are built in the order they are declared, so the recorder has to stand before the
  // context that takes it.
  const LanContext lan{hub.db,     hub.images, hub.pool_folders, hub.config,         hub.log,
                       hub.groups, hub.peers,  hub.transport,    hub.cloud_identity, cloud};
};

TEST_F(CloudRoad, ChangesAreMailedByLeadersAndEditorsOnly) {
  announce();
  be("viewer");
  announce();
  EXPECT_THAT(cloud.mails, IsEmpty());

  be("leader");
  announce();
  group_remove_event(lan, {"100001"});
  // Nothing before the > means an empty recipient: these mails are for the group, unlike the "fp>"
  // of a push to one target.
  EXPECT_THAT(cloud.mails,
              ElementsAre(">pool_push: from meta product videos", ">meta_push: from meta",
                          ">pool_push: doneVideos fileLinks from lww meta product videos",
                          "组长机 removes 100001"));
  EXPECT_EQ(logged("sync_push").items().at(0)["sent"], 1);

  cloud.reachable = false;
  announce();
  // Records come newest first, so at(0) is now the failed attempt and not the successful one
  // before it.
  EXPECT_EQ(logged("push_out").items().at(0), R"({"peer": "云端组", "products": 1, "auto": true,
                                                 "ok": false, "err": "云端寄信失败"})"_json);
  EXPECT_EQ(logged("sync_push").items().at(0)["err"], "云端组：寄信失败");
}

TEST_F(CloudRoad, APushByHandSaysThatFilesStayBehind) {
  const Json request =
      R"({"productIds": ["100001"], "targets": [{"ip": "cloud:fp"}], "withFiles": true})"_json;
  // The result is ok with files 0 although withFiles was set; here the error field carries a
  // notice, not a failure.
  EXPECT_EQ(push_send(lan, request.as_object())["results"],
            R"([{"name": "云端组", "ip": "cloud:fp", "ok": true, "files": 0,
                 "error": "已入云端信箱；成品文件不经云端，跨网请手动拷贝"}])"_json);
  EXPECT_THAT(cloud.mails, ElementsAre("fp>pool_push: doneVideos from meta product videos"));

  cloud.reachable = false;
  push_send(lan, request.as_object());
  // A product that could not be mailed is left out of the count, hence products 0, and its ID
  // leads the reason.
  EXPECT_EQ(logged("push_out").items().at(0), R"({"peer": "", "peerIp": "云端组", "products": 0,
      "files": 0, "ok": false, "err": "100001: 云端寄信失败"})"_json);
}

TEST_F(CloudRoad, APullIsAQuestionByMail) {
  const auto pull = [&] { return meta_pull(lan, {{"target", JsonObject{{"ip", "cloud:fp"}}}}); };
  EXPECT_EQ(pull()["error"], "本机未加入云端组");
  be("viewer");
  EXPECT_EQ(pull()["error"], "观察者身份只收不发，不发起拉取");
  be("editor");
  // The reply says async because the mail merely asks; what is pulled is not part of this answer.
  EXPECT_EQ(pull()["async"], true);
  EXPECT_THAT(cloud.mails, ElementsAre("fp>meta_request: "));
  cloud.reachable = false;
  EXPECT_EQ(pull()["error"], "云端寄信失败（检查网络或云端组身份）");
}

}  // namespace
}  // namespace tesmar::hub
