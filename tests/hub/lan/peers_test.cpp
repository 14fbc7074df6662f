/*
 * Builds small LANs of hubs and checks whom one hub lists as push targets, as recipients of
 * changes and as pool sync partners, and whom it accepts as an editor. The fixture supplies the
 * hub under test, and a test gives it a part to play by adding members to it or by joining it to
 * the groups of others. The lists are then read from the hub's peers object or over HTTP and
 * compared in order, so a changed order fails as well as a changed set.
 */
#include "support/test_lan.h"

namespace tesmar::hub {
namespace {

using test::LanHub;

std::vector<std::string> addresses(const std::vector<PushTarget>& targets) {
  std::vector<std::string> list;
  for (const PushTarget& target : targets) list.push_back(target.ip);
  return list;
}

struct LanPeerLists : testing::Test, test::TestLan {
  // Returns the new member's address.
  std::string add_member(LanHub& leader, const std::string& role = "editor") {
    return leader.hub.groups.members_add("", new_address(), role).ip;
  }

  LanHub& me = add_hub();
  const LanPeers& peers = me.hub.peers;
};

TEST_F(LanPeerLists, ALeaderSeesItsMembers) {
  EXPECT_EQ(me.post("/api/group/push/targets"), R"({"ok": true, "targets": []})"_json);
  const std::string silent = add_member(me);
  // The first member was added 91 seconds before the viewer, which is long enough to drop it from
  // the two address lists below. It keeps its place among the push targets and its editor right,
  // so a role does not depend on being online.
  me.time.advance(91);
  const siblings::Member viewer = me.hub.groups.members_add("乙", new_address(), "viewer");

  EXPECT_THAT(me.post("/api/group/push/targets")["targets"].items(),
              ElementsAre(testing::_, JsonObject{{"id", viewer.id},
                                                 {"name", "乙"},
                                                 {"ip", viewer.ip},
                                                 {"online", true},
                                                 {"group", me.ip()},
                                                 {"role", "viewer"}}));
  EXPECT_THAT(addresses(peers.change_targets()), ElementsAre(viewer.ip));
  EXPECT_THAT(addresses(peers.pool_sync_peers()), ElementsAre(viewer.ip));
  EXPECT_TRUE(peers.is_editor(silent));
  EXPECT_FALSE(peers.is_editor(viewer.ip));
}

TEST_F(LanPeerLists, AMemberSeesItsGroupsAndSendsOnlyWhereItEdits) {
  LanHub& edited = add_hub();
  LanHub& viewed = add_hub();
  const std::string dead = new_address();
  const std::string mine = add_member(me);
  const std::string shared = add_member(edited);
  // The same address now belongs to two groups. The lists below name it once, under the group
  // joined first.
  viewed.hub.groups.members_add("", shared, "editor");
  const std::string watcher = add_member(viewed, "viewer");
  me.join(edited, "我");
  me.join(viewed, "我", "viewer");
  // Entered by hand because no hub runs at this address that could be joined. It therefore stays
  // listed as an offline leader.
  me.hub.groups.membership_add({dead, "editor", "1", "我"});

  // Each leader is followed by its members, in the order the groups were joined. The hub's own
  // address is left out, and so is the member of the group that it leads itself.
  const auto everyone = ElementsAre(edited.ip(), shared, viewed.ip(), watcher, dead);
  EXPECT_THAT(addresses(peers.push_targets()), everyone);
  EXPECT_THAT(addresses(peers.pool_sync_peers()), everyone);
  // The viewed group drops out because this hub is a viewer there, and the dead leader drops out
  // although the hub is an editor in its group.
  EXPECT_THAT(addresses(peers.change_targets()), ElementsAre(edited.ip(), shared));
  EXPECT_EQ(peers.push_targets().back().json(), (JsonObject{{"id", "leader@" + dead},
                                                            {"name", "组长机"},
                                                            {"ip", dead},
                                                            {"online", false},
                                                            {"group", dead},
                                                            {"role", "editor"}}));
  for (const std::string& ip : {dead, mine, shared}) EXPECT_TRUE(peers.is_editor(ip)) << ip;
  for (const std::string& ip : {watcher, new_address()}) EXPECT_FALSE(peers.is_editor(ip)) << ip;
}

TEST_F(LanPeerLists, ALeadersListIsNotTakenOnTrust) {
  // The list mixes a bare number, an entry without an address, the asking hub's own id and an
  // entry with a numeric id and no role. Only the last survives, and its missing role reads as
  // editor.
  const std::string leader = add_fake([](Request&) {
    return test::json_response(R"({"ok": 1, "members": [
        7, {"id": "2"}, {"id": "me", "ip": "127.9.9.8"}, {"id": 3, "ip": "127.9.9.9"}]})"_json);
  });
  me.hub.groups.membership_add({leader, "editor", "me", "我"});
  const std::vector<PushTarget> targets = peers.push_targets();
  ASSERT_THAT(addresses(targets), ElementsAre(leader, "127.9.9.9"));
  EXPECT_EQ(targets[1].role, "editor");
}

}  // namespace
}  // namespace tesmar::hub
