#include "platform/system.h"
#include "support/test_cloud.h"

namespace tesmar::hub {
namespace {

using test::LanHub;

Json call(const LanHub& hub, const std::string& name, const JsonObject& body = {}) {
  return hub.post("/api/group/cloud/" + name, body);
}

struct CloudGroups : testing::Test, test::TestCloud {};

TEST_F(CloudGroups, AGroupFromCreationToItsEnd) {
  LanHub& leader = add_hub("pc-a");
  LanHub& member = add_hub("pc-b-0123456789");
  EXPECT_EQ(call(leader, "status"), R"({"ok": true, "cloudEnabled": true, "group": null,
                                        "members": [], "empty": true})"_json);
  EXPECT_EQ(call(leader, "create", {{"name", " " + std::string(50, 'g')}}),
            R"({"ok": true, "invite": "K7QX-9ZPW", "role": "leader"})"_json);
  EXPECT_EQ(call(member, "join", {{"invite", " k7qx-9zpw "}, {"role", "Viewer"}}),
            R"({"ok": true, "invite": "K7QX-9ZPW", "role": "editor"})"_json);
  member.hub.tasks.join();
  EXPECT_EQ(call(member, "role", {{"role", "viewer"}}), R"({"ok": true, "role": "viewer"})"_json);
  member.hub.tasks.join();
  EXPECT_EQ(member.logged("cloud_sync_out"), R"([{"peers": 1, "note": "切换身份后补齐"},
                                                 {"peers": 1, "note": "入组首次补齐"}])"_json);

  JsonObject status = call(member, "status").members();
  EXPECT_EQ(status.take("members").items().size(), 2);
  EXPECT_EQ(status.take("group"),
            (JsonObject{{"invite", INVITE}, {"role", "viewer"}, {"selfName", host_name()}}));
  EXPECT_EQ(status, (JsonObject{{"ok", true},
                                {"cloudEnabled", true},
                                {"offline", false},
                                {"groupName", std::string(40, 'g')},
                                {"leaderFp", "pc-a"},
                                {"cloudRole", "viewer"}}));

  EXPECT_EQ(call(leader, "kick", {{"fp", "pc-b-0123456789"}})["ok"], true);
  EXPECT_EQ(call(member, "status")["removed"], true);
  EXPECT_EQ(call(member, "leave"), R"({"ok": true, "empty": true})"_json);
  EXPECT_EQ(call(leader, "leave"), R"({"ok": true})"_json);
  EXPECT_THAT(leader.log(), HasSubstr("已退出云端组（组长退出，组已解散）：K7***\n"));
  EXPECT_THAT(dump_json(leader.logged("cloud_group")), HasSubstr("移除云端组成员 pc-b-012\""));

  for (const LanHub* hub : {&leader, &member}) {
    const std::string logs = hub->log() + dump_json(hub->post("/api/group/log"));
    EXPECT_THAT(logs, Not(HasSubstr("K7Q")));
    EXPECT_THAT(logs, HasSubstr("云端组 K7***"));
    EXPECT_THAT(logs + traffic(), Not(HasSubstr(SECRET)));
  }
}

TEST_F(CloudGroups, ARefusalChangesNothing) {
  LanHub& leader = add_member("pc-a");
  LanHub& editor = add_member("pc-b");
  LanHub& outsider = add_hub("pc-c");
  struct Case {
    const LanHub& hub;
    const char* route;
    const char* body;
    const char* error;
  };
  const auto expect_refusals = [&](std::initializer_list<Case> cases) {
    for (const Case& given : cases) {
      const siblings::CloudIdentity before = given.hub.hub.cloud_identity.get();
      EXPECT_EQ(call(given.hub, given.route, parse_json(given.body).members()),
                json_error(given.error));
      EXPECT_EQ(given.hub.hub.cloud_identity.get(), before) << given.error;
    }
  };
  const char* const all = R"({"name": "n", "invite": "x", "role": "viewer", "fp": "pc-a"})";
  expect_refusals({{editor, "create", R"({"name": " "})", "组名必填"},
                   {editor, "create", all, "本机已在一个云端组（先退出再创建）"},
                   {editor, "join", "{}", "邀请码必填"},
                   {editor, "join", all, "本机已在一个云端组（先退出再加入）"},
                   {outsider, "join", all, "refused: no_group"},
                   {outsider, "role", R"({"role": "leader"})", "身份只能是 editor/viewer"},
                   {outsider, "role", all, "未加入云端组"},
                   {leader, "role", all, "组长无需切换身份"},
                   {outsider, "kick", "{}", "未加入云端组"},
                   {leader, "kick", "{}", "fp 必填"},
                   {editor, "kick", all, "refused: not_leader"}});

  const auto answer_all = [&](const Json& body, int status) {
    for (const char* path : {"create", "join", "leave", "kick", "members"}) {
      override_answer(std::string("/group/") + path, body, status);
    }
  };
  answer_all(nullptr, 502);
  const char* const unreachable = "云端不可达（检查网络或 config/tesmar.json cloud 节）";
  expect_refusals({{outsider, "create", all, unreachable},
                   {outsider, "join", all, unreachable},
                   {editor, "role", all, "云端不可达，稍后再试"},
                   {editor, "leave", all, "云端不可达——本机身份暂保留，恢复网络后再试"},
                   {leader, "kick", all, "云端不可达"}});

  answer_all(R"({"ok": true})"_json, 200);
  expect_refusals({{outsider, "create", all, "云端未返回邀请码"}});

  answer_all(R"({"ok": true})"_json, 500);
  expect_refusals({{outsider, "create", all, "创建失败"},
                   {outsider, "join", all, "加入失败"},
                   {editor, "role", all, "切换失败"},
                   {leader, "kick", all, "移除失败"}});
  EXPECT_EQ(call(editor, "status")["offline"], true);
  // Leaving alone goes through.
  EXPECT_EQ(call(editor, "leave"), R"({"ok": true})"_json);
  EXPECT_FALSE(editor.hub.cloud_identity.get().in_group());
}

TEST_F(CloudGroups, ADoubleClickCreatesOneGroup) {
  const LanHub& leader = add_hub("pc-a");
  Tasks clicks;
  for (int i = 0; i < 4; ++i) clicks.once([&] { call(leader, "create", {{"name", "组"}}); });
  clicks.join();
  EXPECT_EQ(requests("/group/create").size(), 1);
}

TEST_F(CloudGroups, OnlyTheServicesWordEndsAMembership) {
  LanHub& leader = add_member("pc-a");
  LanHub& member = add_member("pc-b");
  for (const Json& answer : {Json(), R"({"ok": false, "err": "busy"})"_json}) {
    override_answer("/group/mail/poll", answer);
    member.hub.cloud_group.collect_mail();
  }
  EXPECT_FALSE(member.hub.cloud_identity.clear("AN-EARLIER-GROUP"));
  EXPECT_TRUE(member.hub.cloud_identity.get().in_group());

  recover();
  call(leader, "leave");
  member.hub.cloud_group.collect_mail();
  member.hub.cloud_group.collect_mail();
  EXPECT_THAT(member.log(), HasSubstr("云端组身份已失效"));
  EXPECT_EQ(requests("/group/mail/poll").size(), 3);
}

TEST_F(CloudGroups, EveryOtherMemberIsATargetButNoViewerIsAsked) {
  LanHub& me = add_member("pc-a");
  override_answer("/group/members", R"({"ok": true, "members": [
      {"fp": "pc-a", "role": "leader"}, {"name": "no id"},
      {"fp": "pc-b", "name": "乙", "role": "viewer", "online": 1}, {"fp": 7}]})"_json);
  EXPECT_EQ(me.post("/api/group/push/targets")["targets"], R"([
      {"id": "pc-b", "name": "乙", "ip": "cloud:pc-b", "ipLabel": "云端信箱", "online": true,
       "group": "云端组", "role": "viewer"},
      {"id": "7", "name": "", "ip": "cloud:7", "ipLabel": "云端信箱", "online": false,
       "group": "云端组", "role": "editor"}])"_json);
  EXPECT_EQ(me.hub.cloud_group.cloud_pool_pull_all("手动"), 1);
  EXPECT_EQ(requests("/group/mail/send").at(0)["to_fp"], "7");
}

}  // namespace
}  // namespace tesmar::hub
