/*
 * Checks how a hub joins a LAN group, changes its role, sends heartbeats and leaves. The member
 * hub stores its memberships, the leader its members, and the ID that the leader returns for a
 * join ties the two together. When a leader refuses a heartbeat, the member joins again and stores
 * the new ID. Fake hubs stand in for the leader where a test needs a bad answer or a change in the
 * middle of a request.
 */
#include "base/text.h"
#include "hub/lan/heartbeat.h"
#include "support/test_lan.h"

namespace tesmar::hub {
namespace {

using test::LanHub;

const Json YES = R"({"ok": true})"_json;
const Json NO = R"({"ok": false})"_json;

struct LanMembership : testing::Test, test::TestLan {
  Json members() const { return leader.client.get("/api/group/members").json()["members"]; }
  Json join(const std::string& address) const {
    return member.post("/api/group/join", {{"leaderIp", address}, {"name", "甲"}});
  }
  // Runs one round in the test's own thread, so its effects can be checked on return without
  // waiting.
  void beat() { group_heartbeat(member.hub.groups, member.hub.transport, member.hub.log); }

  LanHub& leader = add_hub();
  LanHub& member = add_hub();
};

TEST_F(LanMembership, AHubJoinsChangesItsRoleAndLeaves) {
  // The name is trimmed, and "Viewer" with a capital is not a known role, so the join falls back
  // to editor. A later role change is stricter: it refuses "boss".
  const std::string id = member.join(leader, " 甲 ", "Viewer");
  EXPECT_THAT(
      members().items(),
      ElementsAre(JsonObject{
          {"id", id}, {"name", "甲"}, {"ip", member.ip()}, {"role", "editor"}, {"online", true}}));
  EXPECT_THAT(member.client.get("/api/group/local").json()["memberships"].items(),
              ElementsAre(JsonObject{{"leaderIp", leader.ip()},
                                     {"role", "editor"},
                                     {"self", JsonObject{{"id", id}, {"name", "甲"}}}}));

  EXPECT_EQ(member.post("/api/group/role", {{"leaderIp", leader.ip()}, {"role", "boss"}}), NO);
  EXPECT_EQ(member.post("/api/group/role", {{"leaderIp", leader.ip()}, {"role", "viewer"}}), YES);
  EXPECT_EQ(members().items().at(0)["role"], "viewer");
  EXPECT_THAT(member.logged("role_change").items(),
              ElementsAre(JsonObject{{"peer", leader.ip()}, {"role", "viewer"}}));

  EXPECT_EQ(member.post("/api/group/leave", {{"leaderIp", leader.ip() + " "}}), YES);
  EXPECT_EQ(members(), JsonArray());
  EXPECT_EQ(member.post("/api/group/leave", {{"leaderIp", leader.ip()}})["error"], "不在该组");
}

TEST_F(LanMembership, ANameIsCutAndWritesNoLineOfItsOwnIntoTheLog) {
  // A newline and U+2028 can both start a new line for a reader of the log. The stored name keeps
  // them and is cut to 64 characters after trimming; the log writes them as escapes.
  const std::string forged = "乙\n[2025-03-10 12:00:00] 伪造\u2028";
  std::string tail;
  for (int i = 0; i < 100; ++i) tail += "字";
  leader.client.from(new_address(), "/api/group/join", JsonObject{{"name", " " + forged + tail}});
  EXPECT_EQ(members().items().at(0)["name"], first_chars(forged + tail, 64));
  EXPECT_THAT(leader.log(), HasSubstr("组员登记：乙\\n[2025-03-10 12:00:00] 伪造\\u2028字"));
  for (const std::string& line : split(leader.log(), "\n")) {
    EXPECT_THAT(line, Not(StartsWith("[2025-03-10 12:00:00] 伪造")));
  }
}

TEST_F(LanMembership, LeavingAllGroupsNeedsNoLeaderToAnswer) {
  // Nothing answers at this address, so this leave cannot be confirmed. The membership must go all
  // the same, and the real leader must still be told.
  member.hub.groups.membership_add({new_address(), "editor", "gone", "甲"});
  member.join(leader, "甲");
  EXPECT_EQ(member.post("/api/group/leave"), YES);
  EXPECT_THAT(member.hub.groups.memberships_get(), IsEmpty());
  EXPECT_EQ(members(), JsonArray());
}

TEST_F(LanMembership, AFailedJoinSaysWhyAndStoresNothing) {
  const auto answering = [&](const std::string& body, int status) {
    return add_fake([=](Request&) { return test::text_response(body, status); });
  };
  EXPECT_EQ(join(answering("", 404)), R"({"ok": false, "_code": 404,
      "error": "对方版本过旧，无此接口（HTTP 404），请对方升级到 0.7.12 以上"})"_json);
  EXPECT_EQ(join(answering("", 500))["error"], "对端返回 HTTP 500");

  // The last three would reach the leader if they were pasted into a URL.
  for (const std::string& address :
       {new_address(), answering("<html>", 200), answering("[]", 200), "x@" + leader.ip(),
        fmt::format("{}:{}/api/group/join?", leader.ip(), leader.hub.port()),
        replace_all(leader.ip(), ".", "%2e")}) {
    // A dead address, a page and a JSON list end alike, since a join needs a JSON object. The last
    // three carry user info before an @, a port with a path, and escaped dots; the address is
    // refused as it stands.
    EXPECT_EQ(join(address)["error"], "组长不可达（检查 IP 与防火墙）") << address;
    EXPECT_THAT(member.log(), HasSubstr("组网调用失败 " + address + "/api/group/join: "));
  }
  EXPECT_EQ(member.client.post("/api/group/join", R"({"name": " "})"_json).status, 400);
  EXPECT_THAT(member.hub.groups.memberships_get(), IsEmpty());
  EXPECT_EQ(members(), JsonArray());
}

TEST_F(LanMembership, AStrangerCanNeitherSpeakForAMemberNorSteerAHub) {
  const JsonObject notice{{"memberId", member.join(leader, "甲", "viewer")}, {"role", "editor"}};
  const Json before = members();
  const std::string stranger = new_address();
  // The stranger holds a valid member ID, so what has to stop it is the address the call comes
  // from.
  EXPECT_EQ(leader.client.from(stranger, "/api/group/heartbeat", notice).json(), NO);
  EXPECT_EQ(leader.client.from(stranger, "/api/group/leave", notice).json(), NO);

  const JsonObject order{{"leaderIp", leader.ip()}, {"name", "乙"}};
  // With leaderIp the request is an order to this hub and not a notice from a member, so another
  // machine gets 403. The empty body below would mean leaving all groups.
  EXPECT_EQ(member.client.from(stranger, "/api/group/join", order).status, 403);
  EXPECT_EQ(member.client.from(stranger, "/api/group/leave", order).status, 403);
  EXPECT_EQ(member.client.from(stranger, "/api/group/leave", JsonObject()).status, 403);
  EXPECT_EQ(members(), before);
}

TEST_F(LanMembership, HeartbeatsKeepAMemberOnlineAndBringItBackAfterARemoval) {
  member.hub.groups.membership_add({new_address(), "editor", "gone", "甲"});
  const std::string id = member.join(leader, "甲", "viewer");
  // The beat is sent after this jump, so being online rests on it and not on the join.
  leader.time.advance(91);
  beat();
  EXPECT_EQ(members().items().at(0)["online"], true);

  EXPECT_EQ(leader.client.post("/api/group/remove").status, 400);
  EXPECT_EQ(leader.post("/api/group/remove", {{"memberId", id}}), YES);
  start_group_heartbeat(member.hub.tasks, member.hub.groups, member.hub.transport, member.hub.log);
  ASSERT_TRUE(test::eventually([&] { return contains(member.log(), "心跳被拒已自动重新加入"); }));
  // The rejoin keeps the old role, viewer, and stores the ID under which the leader lists the
  // member now.
  EXPECT_EQ(
      member.hub.groups.membership(leader.ip()),
      (siblings::Membership{leader.ip(), "viewer", members().items().at(0)["id"].as_text(), "甲"}));
}

TEST_F(LanMembership, AHeartbeatDoesNotUndoALeave) {
  const std::string address = add_fake([&](Request& request) {
    const bool is_heartbeat = request.path() == "/api/group/heartbeat";
    // The leave falls inside the heartbeat. The refusal that follows would normally lead to a new
    // join, which this fake accepts, so a hub that did not look at its memberships again would be
    // back in the group.
    if (is_heartbeat) member.hub.groups.local_clear();
    return test::json_response(JsonObject{{"ok", !is_heartbeat}, {"memberId", "1"}});
  });
  ASSERT_EQ(join(address)["ok"], true);
  beat();
  EXPECT_THAT(member.hub.groups.memberships_get(), IsEmpty());
}

TEST_F(LanMembership, AGetGivesOnlyASuccessfulAnswer) {
  const LanTransport& transport = member.hub.transport;
  // A success gives the body as raw text; an HTTP error gives nullopt and a line in the log.
  EXPECT_EQ(transport.group_get(leader.ip(), "/api/group/members"),
            R"({"ok": true, "members": []})");
  EXPECT_EQ(transport.group_get(leader.ip(), "/api/stats"), std::nullopt);
  EXPECT_THAT(member.log(), HasSubstr("组网 GET 失败 " + leader.ip() + "/api/stats: HTTPError"));
}

TEST(GroupPage, SwitchesAreStoredAndShown) {
  const test::LanHub it({.config = R"({"group": {"other": 1, "autoPush": 1}})"_json});
  // The text "0" counts as on, whereas the number 0 and a missing field count as off.
  EXPECT_EQ(it.post("/api/group/pushsync", {{"enabled", "0"}}),
            R"({"ok": true, "pushSync": true})"_json);
  it.post("/api/group/autopush");
  it.post("/api/group/metaautopush", {{"enabled", 0}});
  it.post("/api/group/followremove", {{"enabled", true}});

  Json state = it.client.get("/api/group/local").json();
  // The address depends on the machine, so it is taken out before the comparison with fixed text.
  EXPECT_EQ(state.as_object().take("localIp"), local_ip());
  EXPECT_EQ(state, R"({"ok": true, "memberships": [], "lan": false, "pushSync": true,
                       "autoPush": false, "metaAutoPush": false, "followRemove": true})"_json);
  EXPECT_EQ(it.hub.config.read_app_config()["group"]["other"], 1);
  EXPECT_THAT(it.log(), HasSubstr("入池自动推已关闭"));
}

TEST(GroupPage, TheLogLimitIsReadLoosely) {
  const test::LanHub it({.options = [](HubOptions& options) {
    make_folders(options.root / "data");
    write_atomically(options.root / "data/group-log.json", dump_json(JsonArray(500, JsonObject())));
  }});
  // A value that is no usable number gives 200, as does 0. The number 3.7 is cut to 3, but the
  // text "3.7" is no integer; -5 is raised to 1, and 9999 gives the 500 entries there are.
  const Json cases = R"([[null, 200], [0, 200], ["3.7", 200], [[1], 200], [3.7, 3], [" 50 ", 50],
                         [-5, 1], [9999, 500]])"_json;
  for (const Json& row : cases.items()) {
    EXPECT_EQ(it.post("/api/group/log", {{"limit", row.items()[0]}})["logs"].items().size(),
              row.items()[1].as_int())
        << row;
  }
}

TEST(Rejoining, DoesNotUndoALeaveThatCameMeanwhile) {
  test::TestLan lan;
  Hub& hub = lan.add_hub().hub;
  const std::string leader = lan.add_fake([&](Request& request) {
    const bool is_join = request.path() == "/api/group/join";
    // Here the leave comes one step later, while the join is already under way. The join succeeds
    // with the ID "new", which must not be written into a list that was cleared meanwhile.
    if (is_join) hub.groups.local_clear();
    return test::json_response(JsonObject{{"ok", is_join}, {"memberId", "new"}});
  });
  hub.groups.membership_add({.leader_ip = leader, .role = "editor", .member_id = "old"});
  group_heartbeat(hub.groups, hub.transport, hub.log);
  EXPECT_THAT(hub.groups.memberships_get(), IsEmpty());
}

}  // namespace
}  // namespace tesmar::hub
