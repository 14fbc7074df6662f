/*
 * Checks how hubs on one LAN bring their product pools into line by pulling from their peers. The
 * fixture runs a leader and a member, and align() makes one pass on one hub, so a test decides
 * which side pulls and when. The databases and the tombstone cursors outlast a pass, and several
 * tests align the same hub again to see what a second pass adds or leaves alone.
 */
#include "hub/lan/alignment.h"

#include "base/text.h"
#include "store/pool/metadata.h"
#include "store/pool/transitions.h"
#include "store/pool/videos.h"
#include "store/replication/tombstones.h"
#include "support/test_lan.h"

namespace tesmar::hub {
namespace {

using test::LanHub;

struct Alignment : testing::Test, test::TestLan {
  Alignment() { member.join(leader, "甲", "viewer"); }

  static void align(LanHub& it) { pool_sync_round(it.hub.lan, it.hub.tomb_cursors); }

  LanHub& leader = add_hub();
  LanHub& member = add_hub();
};

TEST_F(Alignment, TwoPoolsConvergeAndThenRest) {
  for (LanHub* it : {&leader, &member}) it->given_pooled("100001");
  leader.given_pooled("100002");
  member.given_pooled("100003");
  leader.given_file("100001", "200001", "a.mp4", "x");
  member.given_file("100001", "200002", "b.mp4", "x");
  // Both sides note the same product, the member with its clock 5 ahead, so the member's text has
  // to win on both hubs.
  store::product_note(leader.hub.db, "100001", "earlier");
  member.time.advance(5);
  store::product_note(member.hub.db, "100001", "later");

  for (int round = 0; round < 2; ++round) {
    align(member);
    align(leader);
  }
  for (LanHub* it : {&leader, &member}) {
    EXPECT_THAT(it->pool(), ElementsAre("100001", "100002", "100003"));
    EXPECT_EQ(store::product_note_get(it->hub.db, "100001"), "later");
    // Sorted by the second column, the video known by its link (0, 1) comes before the hub's own
    // file (1, 0): an alignment passes on record and link, not the file.
    EXPECT_EQ(test::select(it->hub.db, R"(SELECT kavri_status, file_path!='', remote_url!=''
                                          FROM pool_videos ORDER BY 2)"),
              R"([["完成", 0, 1], ["完成", 1, 0]])"_json);
    // One record after two rounds shows that the second found nothing to do. The 2 products logged
    // are the missing one and 100001, which both hubs had with different contents.
    EXPECT_EQ(it->logged("sync_in").items().size(), 1);
    EXPECT_THAT(it->log(), HasSubstr("池子 diff 对齐：本轮补齐 2 个商品、1 条完成状态\n"));
  }
}

TEST_F(Alignment, ARemovalThatWasMissedSpreadsInsteadOfBeingUndone) {
  for (LanHub* it : {&leader, &member}) it->given_pooled("100001");
  store::pool_out(leader.hub.db, "100001");
  align(leader);
  leader.hub.config.patch_app_config("group", {{"followRemove", true}});
  align(leader);
  EXPECT_THAT(leader.pool(), IsEmpty());
  // The member still offers 100001, which counts as missing 1, but the leader's own tombstone
  // keeps it from being put back: applied 0.
  EXPECT_THAT(
      leader.logged("sync_in").items(),
      ElementsAre(JsonObject{
          {"peer", "甲"}, {"peerIp", member.ip()}, {"missing", 1}, {"applied", 0}, {"done", 0}}));

  align(member);
  EXPECT_THAT(member.pool(), IsEmpty());
  EXPECT_EQ(member.logged("follow_remove"),
            R"([{"peer": "组长机", "removed": 1, "note": "对端墓碑"}])"_json);

  // The clock moves on so that the new entry is later than the tombstone and can outlive it on
  // both sides.
  leader.time.advance(1);
  store::pool_add(leader.hub.db, "100001");
  align(leader);
  align(member);
  EXPECT_THAT(leader.pool(), ElementsAre("100001"));
  EXPECT_THAT(member.pool(), ElementsAre("100001"));
}

// A deletion is a change of its product, so the next alignment carries it also to a peer that
// was away when it was made. A restore stays where it was made.
TEST_F(Alignment, ADeletionReachesAPeerThatMissedIt) {
  for (LanHub* it : {&leader, &member}) {
    it->given_pooled("100001");
    test::run_sql(it->hub.db, R"(INSERT INTO pool_videos(video_id, product_id, added_at)
                                 VALUES ('700001', '100001', ''), ('700002', '100001', ''))");
  }
  // A living video has an empty second column, a deleted one the name of the peer that deleted it,
  // which is empty for a hub's own deletion.
  const char* const videos =
      "SELECT video_id, '' FROM pool_videos UNION ALL SELECT video_id, deleted_by FROM "
      "deleted_videos";
  EXPECT_TRUE(store::video_delete(member.hub.db, "100001", "700001"));
  align(leader);
  EXPECT_EQ(test::select(leader.hub.db, videos), R"([["700002", ""], ["700001", "甲"]])"_json);

  member.time.advance(1);
  EXPECT_EQ(store::video_delete_many(member.hub.db, "100001", {"700002"}), 1);
  EXPECT_EQ(store::video_restore(member.hub.db, "100001", "700001"), store::Restore::done);
  align(leader);
  align(member);
  // The restore of 700001 did not travel, so the leader still has it as deleted. On the member it
  // is alive again, and the leader's deletion does not come back to it.
  EXPECT_EQ(test::select(leader.hub.db, videos), R"([["700001", "甲"], ["700002", "甲"]])"_json);
  EXPECT_EQ(test::select(member.hub.db, videos), R"([["700001", ""], ["700002", ""]])"_json);
}

TEST_F(Alignment, APassTakesFiftyProductsAndOnePageOfTombstones) {
  std::vector<std::string> removed;
  for (int i = 0; i < 130; ++i) removed.push_back(std::to_string(300000 + i));
  store::pool_tombstone_add(leader.hub.db, removed);
  for (int i = 0; i < 52; ++i) leader.given_pooled(std::to_string(100000 + i));
  const auto sizes = [&] {
    return test::select(member.hub.db,
                        "SELECT COUNT(*), (SELECT COUNT(*) FROM pool_tombstones) FROM products");
  };

  align(member);
  // A pass adds at most 50 products and 120 tombstones, so the second one brings the remaining 2
  // and 10. The record below counts the whole gap of 52.
  EXPECT_EQ(sizes(), "[[50, 120]]"_json);
  EXPECT_EQ(member.logged("sync_in").items().at(0)["missing"], 52);
  align(member);
  EXPECT_EQ(sizes(), "[[52, 130]]"_json);
}

TEST_F(Alignment, ProductsThatAreWantedOnEveryPassDoNotKeepBackTheRest) {
  std::vector<std::string> removed;
  for (int i = 0; i < 50; ++i) removed.push_back(std::to_string(100000 + i));
  for (const std::string& id : removed) leader.given_pooled(id);
  leader.given_pooled("100050");
  // The member's tombstones block the very 50 products that fill a pass, so they are still missing
  // afterwards. If the next pass began with them again, 100050 would not get its turn.
  store::pool_tombstone_add(member.hub.db, removed);

  align(member);
  EXPECT_THAT(member.pool(), IsEmpty());
  align(member);
  EXPECT_THAT(member.pool(), ElementsAre("100050"));
}

TEST_F(Alignment, APeerThatIsDownOrTalksNonsenseDoesNotStopThePass) {
  const std::string odd = add_fake([](Request&) {
    return test::json_response(R"({"ok": true, "tombs": [7, {"productId": "1"}], "product": 7,
                                   "products": [7, {"productId": "100009", "videoIds": 7}]})"_json);
  });
  for (const std::string& ip : {new_address(), odd})
    leader.hub.groups.members_add("", ip, "editor");
  member.join(leader, "甲");
  member.given_pooled("100001");

  start_pool_sync(leader.hub.tasks, leader.hub.lan, leader.hub.tomb_cursors);
  ASSERT_TRUE(test::eventually([&] { return contains(leader.log(), "本轮补齐 1 个商品\n"); }));
  EXPECT_THAT(leader.pool(), ElementsAre("100001"));
  // A tombstone without a time must not move the cursor, which still asks from the beginning.
  EXPECT_EQ(leader.hub.tomb_cursors.tomb_req(odd), R"({"tombSince": "", "tombAfter": ""})"_json);
}

TEST_F(Alignment, EvenAPullWithoutATargetStartsOne) {
  leader.given_pooled("100001");
  EXPECT_EQ(member.post("/api/pool/meta/pull")["error"], "target.ip 必填");
  // The error reply does not wait for the pull it started, so the tasks are joined before the pool
  // is read.
  member.hub.tasks.join();
  EXPECT_THAT(member.pool(), ElementsAre("100001"));
  EXPECT_EQ(member.post("/api/pool/sync/detail", {{"productId", "100009"}})["error"],
            "商品不在本机池子");
}

}  // namespace
}  // namespace tesmar::hub
