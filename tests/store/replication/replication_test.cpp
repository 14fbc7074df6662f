/*
 * Checks the exchanges that cover a whole pool instead of one product. A store describes its pool
 * in a manifest, a peer's entries are compared with the local ones to decide what to pull, and
 * removals, files and metadata are then applied one kind at a time. The tests share three seeded
 * products and compare results and tables as JSON. Removals leave tombstones, which later
 * comparisons consult, so several tests look at that table as well as at the products.
 */
#include "store/replication/follow_remove.h"
#include "store/replication/manifest.h"
#include "store/replication/meta_exchange.h"
#include "store/replication/peer_files.h"
#include "store/replication/pool_diff.h"
#include "store/replication/tombstones.h"
#include "support/test_store.h"

namespace tesmar::store {
namespace {

struct Replication : testing::Test, test::TestStore {
  Replication() {
    // 100001 came from a peer, 100002 was pooled here, and 100003 is paused and thus outside the
    // pool although it has metadata and a video. The dates matter: removals are weighed against
    // the products' 2025-03-05.
    run(R"(
        INSERT INTO products(product_id, status, pool_from_group, pool_added_at, batch_date,
                             created_at, updated_at)
          VALUES ('100001', 'pooled', '1:10.0.0.7', 'then', '', '', '2025-03-05'),
                 ('100002', 'pooled', '', 'then', '', '', '2025-03-05'),
                 ('100003', 'paused', '', 'then', '', '', '2025-03-05');
        INSERT INTO product_meta(product_id, source_url, note, roi_cost, roi_ship, updated_at)
          VALUES ('100001', 'u', 'n', 1, 2, '2025-03-06'), ('100003', '', 'paused', 1, 2, '');
        INSERT INTO pool_videos(video_id, product_id, added_at, kavri_status, verdict)
          VALUES ('200001', '100001', '', '失败', 'ours'), ('200003', '100003', '', '', ''))");
  }

  void run(const std::string& script) { test::run_sql(db, script); }
  Json select(std::string_view query) { return test::select(db, query); }
  Json tombstones() { return select("SELECT * FROM pool_tombstones ORDER BY 1"); }
};

TEST_F(Replication, TheManifestCutsTheVideoIdsButNotTheCountsOrTheDoneIds) {
  // Adds 75 videos, 300001 to 300075, the first 70 of them done, which is more than the manifest
  // lists by id.
  run(R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<75)
         INSERT INTO pool_videos(video_id, product_id, added_at, kavri_status)
         SELECT 300000+i, '100002', '', iif(i<=70, '完成', '处理中') FROM n)");
  const std::vector<ManifestEntry> manifest = pool_manifest(db);
  // The paused 100003 has no entry.
  ASSERT_EQ(manifest.size(), 2);
  // Compared as text, so the order of the keys is checked too.
  EXPECT_EQ(dump_json(manifest[0].json()),
            R"({"productId": "100001", "videoIds": ["200001"], "v": 1, "doneIds": [], "done": 0, )"
            R"("ts": "2025-03-05", "metaTs": "2025-03-06"})");
  // Of the 75 ids 60 are listed, while v still says 75 and all 70 done ids are there. Without a
  // metadata row metaTs is empty.
  const JsonObject big = manifest[1].json();
  EXPECT_EQ(Json(JsonArray{big["videoIds"].items().size(), big["v"], big["doneIds"].items().size(),
                           big["done"], big["metaTs"]}),
            R"([60, 75, 70, 70, ""])"_json);
}

TEST(PoolDiffNeed, PullsOnlyWhereThePeerIsAhead) {
  const Json ours =
      R"({"videoIds": ["1", "2"], "v": 80, "doneIds": ["1", "2"], "ts": "5", "metaTs": "5"})"_json;
  // Each case is a change to our own entry and whether it calls for a pull. Fewer videos or older
  // times never do, and the order of ids or their being numbers makes no difference. One unknown
  // id is enough even if the peer's count is lower, and a count that cannot be read is no reason
  // to pull.
  const Json cases = R"([
      [{}, false],
      [{"videoIds": [2], "v": 1, "doneIds": ["2"], "ts": "", "metaTs": "4"}, false],
      [{"videoIds": ["2", "1"], "doneIds": ["2", "1"]}, false],
      [{"v": 81}, true], [{"v": " 81 "}, true], [{"v": "many"}, false],
      [{"videoIds": ["3"], "v": 1}, true], [{"doneIds": ["3"]}, true],
      [{"ts": "6"}, true], [{"metaTs": "6"}, true]])"_json;
  for (const Json& row : cases.items()) {
    // Starting from a copy of ours, a case differs only in the keys it names.
    JsonObject theirs = ours.as_object();
    theirs.update(row.items()[0].as_object());
    EXPECT_EQ(pool_diff_need(theirs, ours), row.items()[1].as_bool()) << row;
  }

  // None of these 60 ids is known here. With v at 80 the list is only part of the peer's videos,
  // so they prove nothing and the equal counts decide. When v is unreadable the list is taken at
  // its word, and the unknown ids call for a pull.
  JsonArray cut;
  for (int i = 0; i < 60; ++i) cut.emplace_back(100 + i);
  EXPECT_FALSE(pool_diff_need(JsonObject{{"videoIds", cut}, {"v", 80}}, ours));
  EXPECT_TRUE(pool_diff_need(JsonObject{{"videoIds", cut}, {"v", "many"}}, ours));
}

TEST_F(Replication, ATombstoneKeepsAProductFromBeingWantedOnlyWithFollowRemove) {
  run("INSERT INTO pool_tombstones VALUES ('100008', '5', ''), ('100009', '5', '')");
  // 7 and the blank id are ignored, 100001 is pooled already, and 100003, known but paused, is
  // wanted just once despite appearing twice. 100008 is as old as its tombstone and 100009 is
  // later than its own.
  const Json theirs = R"([7, {"productId": " "}, {"productId": "100001"}, {"productId": 100003},
      {"productId": "100003"}, {"productId": "100008", "ts": "5"},
      {"productId": "100009", "ts": "6"}])"_json;
  const PoolDiff diff(db);
  EXPECT_THAT(diff.against(theirs.items(), false).wanted,
              ElementsAre("100003", "100008", "100009"));
  // The tie between 100008 and its tombstone now blocks it, while the later 100009 passes.
  EXPECT_THAT(diff.against(theirs.items(), true).wanted, ElementsAre("100003", "100009"));
  EXPECT_EQ(diff.against(theirs.items(), true).blocked, 1);
}

TEST_F(Replication, AFollowedRemovalUndoesOnlyTheMembership) {
  // Only a product that came from a peer can follow that peer's removal; the address is the part
  // of pool_from_group after "1:".
  EXPECT_THAT(pool_follow_candidates(db), ElementsAre(testing::Pair("100001", "10.0.0.7")));
  // Counts products that really left the pool: the repeated 100001 counts once, the paused 100003
  // and the malformed "x" not at all.
  EXPECT_EQ(pool_follow_remove(db, {"100001", "100001", "100003", "x"}, "2025-03-01"), 1);
  EXPECT_EQ(pool_follow_remove(db, {"100009"}, ""), 0);

  EXPECT_EQ(select("SELECT status, pool_added_at, pool_from_group, updated_at FROM products ORDER "
                   "BY product_id"),
            R"([["staging", "", "", "2025-03-10 12:00:00"], ["pooled", "then", "", "2025-03-05"],
                ["paused", "then", "", "2025-03-05"]])"_json);
  // Only the product that left the pool here loses its pool videos.
  EXPECT_EQ(select("SELECT video_id FROM pool_videos"), R"([["200003"]])"_json);
  // Metadata outlives the membership, so a product that returns still has its notes.
  EXPECT_EQ(select("SELECT note FROM product_meta"), R"([["n"], ["paused"]])"_json);
  // 100003 and 100009 get tombstones although nothing was removed for them. The empty time given
  // for 100009 became the current one.
  EXPECT_EQ(tombstones(), R"([["100001", "2025-03-01", ""], ["100003", "2025-03-01", ""],
                              ["100009", "2025-03-10 12:00:00", ""]])"_json);
}

TEST_F(Replication, ARemovalTimeThatIsNoTimeOrLiesAheadIsNow) {
  const std::string now = "2025-03-10 12:00:00";
  // A tombstone from the future, or one that sorts after real dates as "zzzz" does, would hold
  // against later changes, so such times become now. One second ahead is already too much, and 30
  // February is no date. Valid times are padded to the usual form, and a bare date stays a bare
  // date.
  const std::pair<const char*, std::string> cases[] = {
      {"zzzz", now},
      {"2099-01-01 00:00:00", now},
      {"2025-03-10 12:00:01", now},
      {"2025-02-30 00:00:00", now},
      {"2025-03-11", now},
      {" 2025-3-9 8:0:0 ", "2025-03-09 08:00:00"},
      {"2025-03-10 12:00:00", now},
      {"2025-03-09", "2025-03-09"},
  };
  for (const auto& [given, stored] : cases) {
    SCOPED_TRACE(given);
    // Needed because the later removal wins: a tombstone of now from one case would hide the
    // earlier time of the next.
    run("DELETE FROM pool_tombstones");
    pool_follow_remove(db, {"100001"}, given);
    // The same time goes in by both ways, a followed removal and a peer's tombstone, which have to
    // agree.
    pool_tomb_apply(db, JsonArray{JsonObject{{"productId", "100009"}, {"removedAt", given}}});
    EXPECT_EQ(pool_tombstone_get(db, "100001"), stored);
    EXPECT_EQ(pool_tombstone_get(db, "100009"), stored);
  }
}

TEST_F(Replication, APeersTombstoneRemovesOnlyWhatWasNotChangedSince) {
  // The removal of 100001 is a day later than its last change, so it is carried out. For 100002
  // both times are equal and the product stays. An entry without a time is ignored, and so is one
  // whose productId is malformed, even with a good product_id beside it.
  const Json page = R"([{"product_id": "100001", "removed_at": "2025-03-06", "by": "乙"},
      {"productId": "100002", "removedAt": "2025-03-05", "by": "乙"},
      {"productId": "100003", "removedAt": "2025-03-06"},
      {"productId": "100009"}, {"productId": "x", "product_id": "100009", "removedAt": "1"}, 7])"_json;
  EXPECT_EQ(pool_tomb_apply(db, page.items()), 1);
  // Applying the same page again finds nothing left to remove, so peers may repeat pages.
  EXPECT_EQ(pool_tomb_apply(db, page.items()), 0);
  EXPECT_EQ(select("SELECT status FROM products ORDER BY product_id"),
            R"([["staging"], ["pooled"], ["paused"]])"_json);
  EXPECT_EQ(select("SELECT video_id FROM pool_videos"), R"([["200003"]])"_json);
  // Tombstones are also kept for 100002 and 100003, whose products did not change. The name from
  // the page is stored for 100002 but not for 100001, which was removed here.
  EXPECT_EQ(tombstones(), R"([["100001", "2025-03-06", ""], ["100002", "2025-03-05", "乙"],
                              ["100003", "2025-03-06", ""]])"_json);
}

TEST_F(Replication, ARemoversNameIsCutLikeEveryNameFromAPeer) {
  // 65 characters, of which 64 are kept. The cut counts characters, not bytes: 乙 takes three bytes
  // in UTF-8 and still survives whole.
  const std::string name = std::string(63, 'x') + "乙丙";
  pool_tomb_apply(db, JsonArray{JsonObject{
                          {"productId", "100007"}, {"removedAt", "2025-03-06"}, {"by", name}}});
  EXPECT_EQ(tombstones(),
            parse_json(fmt::format(R"([["100007", "2025-03-06", "{}乙"]])", std::string(63, 'x'))));
}

TEST_F(Replication, AReceivedFileIsAttachedUnlessTheVideoHasOne) {
  // Together with the failed 200001 of the fixture these cover a video not yet done, one done with
  // a verdict, and one done without.
  run(R"(INSERT INTO pool_videos(video_id, product_id, added_at, kavri_status, verdict)
         VALUES ('200004', '100001', '', '完成', 'ours'), ('200005', '100001', '', '完成', ''))");
  for (const char* id : {"200001", "200004", "200005"}) {
    EXPECT_TRUE(pool_receive_file(db, id, "/a.mp4", " theirs ", "batch"));
    // The file from the first call is there now, so the second must change neither path, batch nor
    // verdict.
    EXPECT_FALSE(pool_receive_file(db, id, "/b.mp4", "again", "other"));
  }
  EXPECT_FALSE(pool_receive_file(db, "200009", "/a.mp4", "", ""));
  // The received verdict is trimmed. It replaces that of 200001, which was not done before, and
  // fills the empty one of 200005, but the verdict of the finished 200004 stays.
  EXPECT_EQ(select(R"(SELECT kavri_status, file_path, kavri_batch, verdict FROM pool_videos
                      WHERE product_id='100001' ORDER BY video_id)"),
            R"([["完成", "/a.mp4", "batch", "theirs"], ["完成", "/a.mp4", "batch", "ours"],
                ["完成", "/a.mp4", "batch", "theirs"]])"_json);
}

TEST_F(Replication, OnlyPooledProductsExportTheirMetadata) {
  const Json item = R"({"product_id": "100001", "source_url": "u", "note": "n",
      "breakeven_roi": null, "roi_price": null, "roi_cost": 1.0, "roi_ship": 2.0, "roi_ins": null,
      "roi_point": null, "roi_ret": null, "roi_loss": null})"_json;
  EXPECT_THAT(pool_meta_export(db), ElementsAre(item));
  EXPECT_THAT(pool_meta_export(db, {"100001", "100009"}), ElementsAre(item));
  // 100002 is pooled but has no metadata, and 100003 has metadata but is paused.
  EXPECT_THAT(pool_meta_export(db, {"100002", "100003"}), IsEmpty());
}

TEST_F(Replication, AppliedMetadataOverwritesTheTextsAndTheFiguresThatItHas) {
  // The first two are applied, 100003 is not pooled and 100009 is missing. The short id and the 7
  // make the two skipped.
  const Json items = R"([{"product_id": "100001", "note": "new", "roi_cost": 0, "roi_ship": null},
      {"productId": " 100002 ", "source_url": "s"}, {"product_id": "100003"},
      {"product_id": "100009"}, {"product_id": "12345"}, 7])"_json;
  EXPECT_EQ(pool_meta_apply_remote(db, items.items(), "remote:乙").after({}),
            R"({"applied": 2, "skipped": 2, "missing": 1, "notPooled": 1})"_json);

  // The good item comes first, so if the batch were not undone as a whole, 100002 would end up
  // with remote:丙.
  const Json half_bad =
      R"([{"product_id": "100002"}, {"product_id": "100001", "roi_ret": {}}])"_json;
  EXPECT_THROW(pool_meta_apply_remote(db, half_bad.items(), "remote:丙"), std::exception);
  // Unlike a push, this blanks texts: the first item has no source_url, and the former "u" is
  // gone. Figures are spared when null, so roi_ship stays 2.0, while a roi_cost of 0 is written.
  EXPECT_EQ(select(R"(SELECT source_url, note, roi_cost, roi_ship, updated_at, remote_from
                      FROM product_meta ORDER BY product_id)"),
            R"([["", "new", 0.0, 2.0, "2025-03-10 12:00:00", "remote:乙"],
                ["s", "", null, null, "2025-03-10 12:00:00", "remote:乙"],
                ["", "paused", 1.0, 2.0, "", ""]])"_json);
}

}  // namespace
}  // namespace tesmar::store
