/*
 * Drives the pushes between the hubs of one group end to end: whole products, metadata, removals,
 * files and pulls. The fixture joins an editor and a viewer to a leader, and a test turns on the
 * group switches it needs before it makes a change on one hub. Queued pushes go out either through
 * the background worker, in which case the test waits for a log entry, or through a direct call to
 * push_waiting. The outcome is read from the group logs, pools and notes of sender and receivers.
 * Requests with a chosen sender address check who is turned away.
 */
#include "base/text.h"
#include "platform/system.h"
#include "store/pool/metadata.h"
#include "store/replication/push_payload.h"
#include "support/test_lan.h"

namespace tesmar::hub {
namespace {

using test::eventually;
using test::LanHub;

const std::string BOX = "100001";

std::string note_of(LanHub& it) {
  return store::product_note_get(it.hub.db, BOX);
}

// Three hubs in one group.
struct LanGroup : testing::Test, test::TestLan {
  // The hubs are reference members, so they are already created, in the order of their
  // declaration, when this body joins them. The editor joins first, which puts it ahead of the
  // viewer in the leader's list.
  LanGroup() {
    editor.join(leader, "编辑");
    viewer.join(leader, "观察", "viewer");
  }

  // Sets the switches on all three hubs, so a test that expects silence from one of them cannot
  // pass merely because its switch was off.
  void switch_on(std::initializer_list<std::string_view> keys) {
    for (LanHub* it : {&leader, &editor, &viewer}) {
      for (const auto key : keys) it->hub.config.patch_app_config("group", {{key, true}});
    }
  }
  void given_shared_product() {
    for (LanHub* it : {&leader, &editor, &viewer}) it->given_pooled(BOX);
  }
  // The group hears of a change after the reply, and the sender's log entry comes last.
  static Json await_entry(const LanHub& sender, std::string_view kind, size_t count = 1) {
    EXPECT_TRUE(eventually([&] { return sender.logged(kind).items().size() >= count; }));
    return sender.logged(kind).items().at(0);
  }

  LanHub& leader = add_hub();
  LanHub& editor = add_hub();
  LanHub& viewer = add_hub();
};

TEST_F(LanGroup, WithTheSwitchesOffNothingIsSent) {
  // The product is pooled and has a note, so there would be something to send if a switch were on.
  editor.given_pooled(BOX);
  store::product_note(editor.hub.db, BOX, "mine");
  PoolEvents& events = editor.hub.pool_events;
  events.sync_push_enqueue(BOX);
  events.auto_push_pool(BOX);
  events.meta_auto_push(BOX);
  events.group_remove_event({BOX});
  // No worker runs in this test, so the queue is emptied by hand. Without this call a wrongly
  // queued push would go unnoticed.
  editor.hub.push_queue.push_waiting();
  EXPECT_THAT(editor.hub.groups.log_list(9), IsEmpty());
  EXPECT_THAT(leader.hub.groups.log_list(9), IsEmpty());
}

TEST_F(LanGroup, AnEditReachesTheOthersAndGoesNoFurther) {
  switch_on({"pushSync"});
  editor.given_pooled(BOX);
  // The worker sends what the request below queues, so the test has to wait for log entries
  // instead of reading them at once.
  editor.hub.push_queue.start_sync_push(editor.hub.tasks);
  editor.post("/api/note", {{"productId", BOX}, {"note", "first"}});
  // One entry covers the whole group. Two were sent because the editor does not push to itself,
  // which leaves the leader and the viewer.
  EXPECT_EQ(await_entry(editor, "sync_push"),
            R"({"peer": "全组", "productId": "100001", "sent": 2, "ok": true, "err": ""})"_json);
  EXPECT_THAT(viewer.logged("push_in").items(), ElementsAre(JsonObject{{"peer", host_name()},
                                                                       {"productId", BOX},
                                                                       {"title", "箱"},
                                                                       {"new", true},
                                                                       {"videos", 0}}));

  // Makes the second edit later than the first by the editor's own clock.
  editor.time.advance(1);
  editor.post("/api/note", {{"productId", BOX}, {"note", "second"}});
  await_entry(editor, "sync_push", 2);
  EXPECT_EQ(note_of(leader), "second");
  EXPECT_EQ(note_of(viewer), "second");
  // If receiving the product had queued a push on the leader, this call would send it and log it.
  // The empty log proves that a received change is not passed on.
  leader.hub.push_queue.push_waiting();
  EXPECT_EQ(leader.logged("sync_push"), JsonArray());
}

TEST_F(LanGroup, ABurstOfChangesIsOnePushEachAndTheOtherPushesStandAside) {
  switch_on({"pushSync", "autoPush", "metaAutoPush"});
  leader.given_pooled(BOX);
  leader.given_pooled("100002");
  store::product_note(leader.hub.db, BOX, "n");
  // Nothing listens at this address, yet the new member counts as a target. Both pushes below
  // therefore report two deliveries and one unreachable target, and still count as ok.
  leader.hub.groups.members_add("关机", new_address(), "editor");
  // Spaces around an id are trimmed and repeats are merged, so the first and third ids are one
  // product. The unknown 100009 and the empty id yield no push, which leaves two products out of
  // five calls.
  for (const char* id : {"100002", "100001", " 100002 ", "100009", ""}) {
    leader.hub.pool_events.sync_push_enqueue(id);
    leader.hub.pool_events.auto_push_pool(id);
    leader.hub.pool_events.meta_auto_push(id);
  }
  leader.hub.push_queue.push_waiting();

  // Counts entries of all kinds. With pushSync on, the other two pushes leave no entry of their
  // own, so a product is not sent twice for one change.
  EXPECT_EQ(leader.hub.groups.log_list(9).size(), 2);
  EXPECT_EQ(leader.logged("sync_push"), R"([
      {"peer": "全组", "productId": "100001", "sent": 2, "ok": true, "err": "关机：目标不可达"},
      {"peer": "全组", "productId": "100002", "sent": 2, "ok": true, "err": "关机：目标不可达"}])"_json);
  EXPECT_THAT(leader.log(),
              HasSubstr("修改推送：商品 100001 已整包送达 2 个目标；失败：关机：目标不可达\n"));
}

TEST_F(LanGroup, AChangeDuringItsPushIsPushedAgain) {
  switch_on({"pushSync"});
  leader.given_pooled(BOX);
  // This target queues the product again while the product is being delivered to it. The new
  // request must neither be merged into the running push nor be lost when that push ends.
  leader.hub.groups.members_add("", add_fake([&](Request&) {
                                  leader.hub.push_queue.sync_push_enqueue(BOX);
                                  return test::json_response(R"({"ok": true})"_json);
                                }),
                                "editor");
  leader.hub.push_queue.sync_push_enqueue(BOX);
  // Every delivery queues the next one through the fake target, so two calls are expected to log
  // exactly two pushes.
  leader.hub.push_queue.push_waiting();
  leader.hub.push_queue.push_waiting();
  EXPECT_EQ(leader.logged("sync_push").items().size(), 2);
}

TEST_F(LanGroup, TheWorkerOutlivesAFailure) {
  switch_on({"pushSync"});
  leader.given_pooled(BOX);
  // A folder in the place of the log file makes writing the log fail, which raises an error inside
  // the worker.
  const fs::path obstacle = leader.root / "data/group-log.json";
  make_folders(obstacle);
  leader.hub.push_queue.start_sync_push(leader.hub.tasks);
  leader.hub.push_queue.sync_push_enqueue(BOX);
  // The obstacle may go only after the failure has been logged. Removed earlier, it might let the
  // first push succeed, and the test would prove nothing about recovery.
  ASSERT_TRUE(eventually([&] { return contains(leader.log(), "修改推送异常: OSError"); }));
  fs::remove(obstacle);
  leader.hub.push_queue.sync_push_enqueue(BOX);
  EXPECT_EQ(await_entry(leader, "sync_push")["sent"], 2);
}

TEST_F(LanGroup, AProductIsPushedWhenItEntersThePool) {
  switch_on({"autoPush"});
  editor.given_pooled(BOX);
  editor.post("/api/pool/add", {{"productId", BOX}});
  // Unlike the sync push, this push logs one entry for each target, so two entries are awaited:
  // one for the leader and one for the viewer.
  EXPECT_EQ(await_entry(editor, "push_out", 2), (JsonObject{{"peer", "观察"},
                                                            {"peerIp", viewer.ip()},
                                                            {"products", 1},
                                                            {"auto", true},
                                                            {"ok", true},
                                                            {"err", ""}}));
  EXPECT_THAT(leader.pool(), ElementsAre(BOX));
  // The origin stored with the product names the hub that sent it, not the leader of the group.
  EXPECT_EQ(test::select(viewer.hub.db, "SELECT pool_from_group FROM products"),
            parse_json(fmt::format(R"([["1:{}"]])", editor.ip())));
}

TEST_F(LanGroup, SavedMetadataOverwritesTheOthers) {
  switch_on({"metaAutoPush"});
  given_shared_product();
  // The viewer's note is an hour later than the editor's. It is overwritten all the same, so
  // pushed metadata wins whatever the times are.
  viewer.time.advance(3600);
  store::product_note(viewer.hub.db, BOX, "later");
  editor.post("/api/note", {{"productId", BOX}, {"note", "edited"}});
  EXPECT_EQ(await_entry(editor, "meta_push_out"),
            R"({"products": 1, "sent": 2, "ok": true, "err": ""})"_json);
  EXPECT_EQ(note_of(leader), "edited");
  EXPECT_EQ(note_of(viewer), "edited");
  EXPECT_EQ(viewer.logged("meta_push_in").items().at(0)["peerIp"], editor.ip());
}

TEST_F(LanGroup, ARemovalIsFollowedAndAStalePushDoesNotUndoIt) {
  switch_on({"followRemove"});
  given_shared_product();
  editor.post("/api/pool/out", {{"productId", BOX}});
  EXPECT_EQ(await_entry(editor, "remove_event"), R"({"removed": 1, "detail": "100001"})"_json);
  EXPECT_THAT(leader.pool(), IsEmpty());
  EXPECT_EQ(viewer.logged("follow_remove"),
            R"([{"event_in": 1, "peer": "编辑", "removed": 1, "detail": "100001"}])"_json);

  LanHub& outsider = add_hub();
  // This hub joins the group, so its push below is refused because of the earlier removal and not
  // because the sender is unknown.
  outsider.join(leader, "外");
  outsider.given_pooled(BOX);
  const Json pushed = outsider.post(
      "/api/group/push/send",
      {{"productIds", JsonArray{BOX}}, {"targets", JsonArray{JsonObject{{"ip", leader.ip()}}}}});
  // The receiver's reason comes back to the sender in the result for that target, prefixed with
  // the product id.
  EXPECT_EQ(pushed["results"].items().at(0)["error"], "100001: 本机已删除且墓碑更晚，拒收回拉");
  EXPECT_EQ(leader.logged("push_in"), JsonArray());
}

TEST_F(LanGroup, ALeadersRemovalReachesItsMembers) {
  switch_on({"followRemove"});
  given_shared_product();
  // Called directly and without a worker, so the members' pools can be read as soon as it returns.
  leader.hub.pool_events.group_remove_event({BOX});
  EXPECT_THAT(editor.pool(), IsEmpty());
  EXPECT_THAT(viewer.log(), HasSubstr("移除事件：组长机 已移除 1 个商品，本机同步移出池子"));
}

TEST_F(LanGroup, AViewerSendsNothing) {
  switch_on({"autoPush", "metaAutoPush", "followRemove"});
  given_shared_product();
  store::product_note(viewer.hub.db, BOX, "mine");
  PoolEvents& events = viewer.hub.pool_events;
  events.auto_push_pool(BOX);
  events.meta_auto_push(BOX);
  events.group_remove_event({BOX});
  // The attempt is logged with nothing sent and an empty error, so a viewer has no targets rather
  // than failing ones.
  EXPECT_EQ(viewer.logged("meta_push_out"),
            R"([{"products": 1, "sent": 0, "ok": false, "err": ""}])"_json);
  // A refusal by a receiver would show here as HTTP 403. Its absence shows that the viewer held
  // back by itself.
  EXPECT_THAT(viewer.log(), Not(HasSubstr("HTTP 403")));
  EXPECT_THAT(leader.hub.groups.log_list(9), IsEmpty());
}

TEST_F(LanGroup, ViewersAndStrangersCanNeitherRemoveNorOverwrite) {
  given_shared_product();
  // One body serves both routes: the removal reads the ids and the metadata push reads the meta
  // list.
  const Json body =
      R"({"productIds": ["100001"], "meta": [{"product_id": "100001", "note": "x"}]})"_json;
  // Two receivers, two routes and two senders make eight refusals. The pool and the note are
  // compared afterwards, since a 403 alone would not prove that nothing was changed.
  for (LanHub* victim : {&leader, &editor}) {
    for (const char* path : {"/api/group/pool/remove", "/api/pool/meta/push"}) {
      for (const std::string& sender : {viewer.ip(), new_address()}) {
        const test::Answer answer = victim->client.from(sender, path, body);
        EXPECT_EQ(answer.status, 403);
        EXPECT_EQ(answer.json(), R"({"ok": false, "error": "发送方不是本组编辑成员"})"_json);
      }
    }
    EXPECT_THAT(victim->pool(), ElementsAre(BOX));
    EXPECT_EQ(note_of(*victim), "");
  }
  // The leader's own machine needs no membership. This request gets past the sender check and
  // fails on its missing content.
  EXPECT_EQ(leader.post("/api/pool/meta/push")["error"], "meta 必填");
  // The same body that was refused above now removes the product, so the refusals were due to the
  // sender and not to the content.
  EXPECT_EQ(leader.post("/api/group/pool/remove", body.as_object())["removed"], 1);
}

TEST_F(LanGroup, OnlyHubsOfTheGroupPushProductsAndFiles) {
  LanHub& outsider = add_hub();
  outsider.given_pooled(BOX);
  JsonObject push = store::pool_push_payload(outsider.hub.db, BOX).value();
  push.set("from", "外人");
  const std::string stranger = outsider.ip();
  // The order matters, because a refusal expects an empty pool: the leader and the viewer must
  // each refuse the stranger before they take the product from a group hub.
  const struct {
    LanHub& receiver;
    std::string sender;
    bool taken;
  } cases[] = {
      {leader, stranger, false},   {viewer, stranger, false},
      {leader, viewer.ip(), true},  // its own member
      {viewer, editor.ip(), true},  // a fellow member, as the leader lists it
      {editor, leader.ip(), true},  // its leader
  };
  for (const auto& [receiver, sender, taken] : cases) {
    SCOPED_TRACE(sender + " → " + receiver.ip());
    // The sender is judged by the address the request comes from. The payload says the same name
    // in every case and makes no difference.
    const test::Answer answer = receiver.client.from(sender, "/api/group/push", push);
    EXPECT_EQ(answer.status, taken ? 200 : 403);
    EXPECT_EQ(receiver.pool(), taken ? std::vector<std::string>{BOX} : std::vector<std::string>{});
    if (!taken) {
      EXPECT_EQ(answer.json(), R"({"ok": false, "error": "发送方不是本组成员"})"_json);
      EXPECT_EQ(receiver.logged("push_in"), JsonArray());
    }
  }

  // Written out as raw bytes because the body is a file, not JSON. The length of 3 matches the
  // content abc.
  const std::string upload =
      "POST /api/group/push/file?productId=100001&videoId=200001&name=a.mp4 HTTP/1.0\r\n"
      "Content-Length: 3\r\n\r\nabc";
  EXPECT_THAT(leader.client.exchange(upload, stranger), StartsWith("HTTP/1.0 403"));
  EXPECT_THAT(leader.client.exchange(upload, viewer.ip()), StartsWith("HTTP/1.0 200"));
  EXPECT_EQ(leader.logged("push_in_file").items().size(), 1);
}

TEST_F(LanGroup, MetadataIsPulledFromAnyoneButAViewer) {
  given_shared_product();
  // The viewer does not hold this product, so pulling its metadata must not create anything there.
  editor.given_pooled("100002");
  for (const char* id : {"100001", "100002"}) store::product_note(editor.hub.db, id, "theirs");
  viewer.hub.tasks.stop();  // or the alignment that comes with a pull would fetch the rest
  const auto pull = [&](LanHub& it, const std::string& ip, const JsonArray& ids = {}) {
    return it.post("/api/pool/meta/pull",
                   {{"target", JsonObject{{"ip", ip}, {"name", "乙"}}}, {"productIds", ids}});
  };
  // The blank id is dropped and the other one is trimmed. What remains is the product that the
  // viewer lacks, and it is counted as missing.
  EXPECT_EQ(pull(viewer, editor.ip(), {" ", "100002 "}),
            R"({"ok": true, "applied": 0, "skipped": 0, "missing": 1, "notPooled": 0})"_json);
  // Without ids the pull covers the shared product, so one note is applied. The single row read
  // next shows that 100002 was still left out.
  EXPECT_EQ(pull(viewer, editor.ip())["applied"], 1);
  // The source is recorded under the name given in the request's target.
  EXPECT_EQ(test::select(viewer.hub.db, "SELECT note, remote_from FROM product_meta"),
            R"([["theirs", "remote:乙"]])"_json);

  // The refusal is made by the hub that is asked, and its text is handed on to the caller.
  EXPECT_EQ(pull(editor, viewer.ip())["error"], "本机为观察者身份，不提供编辑数据");
  // The caller gets a short message, while the log entry checked next carries the longer
  // explanation.
  EXPECT_EQ(pull(editor, new_address())["error"], "目标不可达");
  EXPECT_EQ(editor.logged("meta_pull").items().at(0)["err"], "目标不可达（对方不在线或网络不通）");
}

}  // namespace
}  // namespace tesmar::hub
