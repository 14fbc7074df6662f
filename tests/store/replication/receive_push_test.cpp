/*
 * Checks how one product travels between two stores: pool_push_payload turns a pooled product into
 * a JSON object, and pool_receive_push merges such an object into another store. The tests seed
 * tables with SQL, push payloads, and compare both the reply and the resulting rows as JSON. The
 * outcome depends on what the receiver already holds (tombstone, product, metadata, binned videos)
 * and on whether the origin sets lww. Time stands still unless a test advances it, so 2025-03-10
 * 12:00:00 in an expected row means the moment of arrival.
 */
#include "store/replication/receive_push.h"

#include "store/pool/videos.h"
#include "store/replication/push_payload.h"
#include "support/test_store.h"

namespace tesmar::store {
namespace {

// With lww left unset a push overwrites the product's own data even when its updated_at is older
// than the one stored here.
const PushOrigin IMMEDIATE{.source_ip = "10.0.0.7", .from_name = "乙"};
// With lww set, the product's own data is taken only when the payload's updated_at is strictly
// later; a tie or a missing time leaves the local data.
const PushOrigin LATER_WINS{.source_ip = "10.0.0.7", .from_name = "乙", .lww = true};

// The base TestStore is built before the members, so folders can take its root path.
struct ReceivePush : testing::Test, test::TestStore {
  // The payload's product is 100001 unless it says otherwise.
  Json receive(std::string_view text, const PushOrigin& origin = IMMEDIATE) {
    JsonObject payload = parse_json(text).as_object();
    // The default id goes in first so that a product_id in the text replaces it. A text without a
    // product still yields a payload for 100001.
    JsonObject product{{"product_id", "100001"}};
    product.update(payload["product"].members());
    payload.set("product", product);
    return pool_receive_push(db, images, folders, payload, origin).json();
  }
  // The row's updated_at of 2025-03-05 is what pushed times compete with, and the 'old' values
  // show which columns a push leaves alone. The status is pasted into the SQL unescaped, so pass
  // plain words only.
  void given_product(const std::string& status) {
    run("INSERT INTO products(product_id, title, status, category, batch_date, pool_added_at,"
        "created_at, updated_at) VALUES ('100001', 'ours', '" +
        status + "', 'c', 'old', 'old', 'old', '2025-03-05 00:00:00')");
  }
  void run(const std::string& script) { test::run_sql(db, script); }
  Json select(std::string_view query) { return test::select(db, query); }

  // Receives the image_url of a product whose data was taken. The tests call take() to see whether
  // a push queued anything.
  ImageQueue images;
  PoolFolders folders{root.path()};
};

// Sends a full product to an empty store, then exports it again there. The second export must
// equal the first except for what belongs to one machine: the files, the image path and the time
// of joining the pool.
TEST_F(ReceivePush, AProductTravelsWholeButWithoutItsFiles) {
  test::TestStore sender;
  test::run_sql(sender.db, R"(
      INSERT INTO products(product_id, title, price_range, image_url, image_path, shop_name, shop_id,
          detail_url, qrcode_url, price_bin, status, batch_date, pool_added_at, created_at, updated_at)
        VALUES ('100001', '箱', 'r', 'http://i', 'i.jpg', 's', '9', 'd', 'q', 'b', 'pooled', '',
                '2025-03-01 00:00:00', '', '2025-03-02 00:00:00');
      INSERT INTO products(product_id, status, batch_date, created_at, updated_at)
        VALUES ('100002', 'paused', '', '', '');
      INSERT INTO product_meta(product_id, source_url, note, breakeven_roi, roi_price, roi_cost,
          roi_ship, roi_ins, roi_point, roi_ret, roi_loss, updated_at)
        VALUES ('100001', 'u', 'n', 1.5, 2, 3, 4, 5, 6, 7, NULL, '2025-03-03 00:00:00');
      INSERT INTO videos VALUES ('200001', '100001', '', 'cover', 'author', 'day', 'play', '', '');
      INSERT INTO pool_videos(video_id, product_id, title, added_at, kavri_status, file_path, verdict)
        VALUES ('200001', '100001', 'own', '1', '完成', '/a.mp4', 'fine'),
               ('200002', '100001', 'two', '2', '', '', '');
      INSERT INTO deleted_videos(video_id, product_id, title, deleted_at)
        VALUES ('200003', '100001', 'three', '2025-03-04 00:00:00'))");
  // 100002 is paused and so not in the pool, which gives no payload at all.
  EXPECT_EQ(pool_push_payload(sender.db, "100002"), std::nullopt);
  JsonObject sent = pool_push_payload(sender.db, "100001").value();
  // The title comes from the pool row, while cover, author, day and play address come from the
  // videos row; 200002 has no such row and gets empty texts. Only 200001 is 完成, so it alone
  // appears under doneVideos and files. The unset roi_loss stays null instead of being dropped.
  EXPECT_EQ(sent, R"({
      "product": {"product_id": "100001", "title": "箱", "price_range": "r", "image_url": "http://i",
                  "image_path": "i.jpg", "shop_name": "s", "shop_id": "9", "detail_url": "d",
                  "qrcode_url": "q", "price_bin": "b", "updated_at": "2025-03-02 00:00:00",
                  "pool_added_at": "2025-03-01 00:00:00"},
      "meta": {"source_url": "u", "note": "n", "breakeven_roi": 1.5, "roi_price": 2.0,
               "roi_cost": 3.0, "roi_ship": 4.0, "roi_ins": 5.0, "roi_point": 6.0, "roi_ret": 7.0,
               "roi_loss": null, "updated_at": "2025-03-03 00:00:00"},
      "videos": [{"video_id": "200001", "title": "own", "cover_url": "cover", "author": "author",
                  "published_at": "day", "play_url": "play"},
                 {"video_id": "200002", "title": "two", "cover_url": "", "author": "",
                  "published_at": "", "play_url": ""}],
      "doneVideos": [{"video_id": "200001", "verdict": "fine", "kavri_batch": ""}],
      "deletedVideos": [{"video_id": "200003", "product_id": "100001", "title": "three",
                         "deleted_at": "2025-03-04 00:00:00"}],
      "files": [{"video_id": "200001", "verdict": "fine", "file_path": "/a.mp4"}]})"_json);

  // Both videos are new here, and one of them, 200001, arrives with a done mark.
  EXPECT_EQ(pool_receive_push(db, images, folders, sent, LATER_WINS).json(),
            R"({"ok": true, "productId": "100001", "new": true, "videos": 2, "done": 1})"_json);
  // The done mark was stored without a file, so the receiver has no files to offer in its own
  // payload.
  sent.set("files", JsonArray());
  // updated_at is carried over unchanged, but pool_added_at becomes the receiver's own time of
  // arrival.
  sent.find("product")->as_object().update(
      {{"image_path", ""}, {"pool_added_at", "2025-03-10 12:00:00"}});
  EXPECT_EQ(pool_push_payload(db, "100001"), sent);
  EXPECT_EQ(images.take().value().url, "http://i");
  EXPECT_TRUE(is_folder(folders.pool_root() / pool_folder_name("100001", "箱").value()));
}

TEST_F(ReceivePush, ATombstoneYieldsOnlyToALaterTime) {
  run("INSERT INTO pool_tombstones VALUES ('100001', '2025-03-05 10:00:00', '')");
  // The push is as old as the tombstone to the second, and a tie counts for the tombstone.
  EXPECT_EQ(receive(R"({"product": {"updated_at": "2025-03-05 10:00:00"}})"),
            R"({"ok": false, "error": "本机已删除且墓碑更晚，拒收回拉", "tombstoned": true})"_json);
  EXPECT_EQ(select("SELECT * FROM products"), JsonArray());

  // A push that carries no time is accepted, yet it cannot prove to be later, so the tombstone
  // stays.
  EXPECT_EQ(receive("{}")["ok"], true);
  EXPECT_EQ(select("SELECT * FROM pool_tombstones").items().size(), 1);
  // Either time may beat the tombstone: updated_at is far too old, but pool_added_at is one second
  // later than 10:00:00, and that clears it.
  receive(R"({"product": {"updated_at": "2020", "pool_added_at": "2025-03-05 10:00:01"}})");
  EXPECT_EQ(select("SELECT * FROM pool_tombstones"), JsonArray());
}

TEST_F(ReceivePush, ABadPushChangesNothingNotEvenTheTombstone) {
  run("INSERT INTO pool_tombstones VALUES ('100001', '2025', '')");
  EXPECT_EQ(receive(R"({"product": {"product_id": "../12345"}})"),
            R"({"ok": false, "error": "product_id 缺失或非法"})"_json);
  // The time 2026 gets the push past the tombstone, and only then does the list given as roi_cost
  // throw. The checks below therefore show that the product and the tombstone's removal are undone
  // together.
  EXPECT_THROW(receive(R"({"product": {"updated_at": "2026"}, "meta": {"roi_cost": [1]}})"),
               std::exception);
  EXPECT_EQ(select("SELECT * FROM products"), JsonArray());
  EXPECT_EQ(select("SELECT removed_at FROM pool_tombstones"), R"([["2025"]])"_json);
}

TEST_F(ReceivePush, TheProductsOwnDataFollowsTheKindOfPush) {
  const auto product = [&] {
    return select(R"(SELECT title, updated_at, status, pool_added_at, pool_from_group, category,
                            created_at FROM products)");
  };
  given_product("ignored");
  // Equal times do not count as later, so title and image are refused. Membership is separate from
  // that: the product still becomes pooled, with the arrival time and a pool_from_group made from
  // the origin's address.
  EXPECT_EQ(receive(R"({"product": {"title": "same age", "image_url": "http://i",
                                    "updated_at": "2025-03-05 00:00:00"}})",
                    LATER_WINS)["new"],
            false);
  receive(R"({"product": {"title": "no age"}})", LATER_WINS);
  EXPECT_EQ(product(), R"([["ours", "2025-03-05 00:00:00", "pooled", "2025-03-10 12:00:00",
                            "1:10.0.0.7", "c", "old"]])"_json);
  // The image address was refused along with the title, so nothing may be queued for it.
  EXPECT_FALSE(images.take());

  // Moving the clock to 12:01 shows that a product already in the pool keeps its first
  // pool_added_at of 12:00.
  time.advance(60);
  // This origin has no address or name, and the group recorded by the first push must survive it.
  receive(R"({"product": {"title": "later", "updated_at": "2025-03-06"}})", {.lww = true});
  EXPECT_EQ(product(), R"([["later", "2025-03-06", "pooled", "2025-03-10 12:00:00",
                            "1:10.0.0.7", "c", "old"]])"_json);
  // A peer that lacks a text leaves this hub's.
  receive(R"({"product": {"updated_at": "2020"}})");
  // The push has no lww, so its time 2020 replaces the later 2025-03-06, while the title it
  // doesn't mention stays.
  EXPECT_EQ(select("SELECT title, updated_at FROM products"), R"([["later", "2020"]])"_json);
}

// Without lww a push only fills what is blank here; with lww a later time overwrites. In neither
// case does an empty text or a null erase a value.
TEST_F(ReceivePush, MetadataFillsBlanksOrWinsByTimeAndIsNeverBlanked) {
  const auto meta = [&] {
    return select(
        "SELECT source_url, note, roi_cost, roi_ship, updated_at, remote_from FROM product_meta");
  };
  // Empty metadata must not create a row, since the export would then no longer give an empty
  // object.
  receive(R"({"meta": {}})");
  EXPECT_EQ(pool_push_payload(db, "100001").value()["meta"], JsonObject());
  // The note is trimmed to "a". The row gets the arrival time 12:00:00, not the 2020 of the
  // payload, and the tie below relies on that.
  receive(R"({"meta": {"note": " a ", "roi_cost": 1, "updated_at": "2020"}})");
  // Set by hand to show that pushes leave remote_from as it is.
  run("UPDATE product_meta SET remote_from='remote:x'");

  time.advance(60);
  // Only source_url and roi_ship are blank here, so only they are filled; a roi_ship of 0 counts
  // as a value. The row keeps its time of 12:00:00 although the clock now says 12:01:00.
  receive(R"({"meta": {"source_url": "u", "note": "b", "roi_cost": 2, "roi_ship": 0}})");
  receive(R"({"meta": {"note": "tie", "updated_at": "2025-03-10 12:00:00"}})", LATER_WINS);
  EXPECT_EQ(meta(), R"([["u", "a", 1.0, 0.0, "2025-03-10 12:00:00", "remote:x"]])"_json);

  // The time 2026 wins, so note and roi_cost change, but the empty source_url and the null
  // roi_ship leave "u" and 0.0 in place.
  receive(R"({"meta": {"source_url": "", "note": "c", "roi_cost": 3, "roi_ship": null,
                       "updated_at": "2026"}})",
          LATER_WINS);
  EXPECT_EQ(meta(), R"([["u", "c", 3.0, 0.0, "2026", "remote:x"]])"_json);
}

TEST_F(ReceivePush, ADeletedVideoGoesToTheBinAndStaysThere) {
  // 200001 is still in the pool with a file and work under way; 200002 is already in the bin with
  // a deletion later than the one about to arrive.
  run(R"(INSERT INTO pool_videos(video_id, product_id, title, play_url, added_at, kavri_status,
                                 file_path)
           VALUES ('200001', '100001', 'ours', 'play', '', '处理中', '/a.mp4');
         INSERT INTO deleted_videos(video_id, deleted_at) VALUES ('200002', '2025-03-09'))");
  // The same payload lists both videos as deleted, present and done. The deletion prevails, hence
  // the zero counts, and the malformed entries "x" and 7 are passed over.
  EXPECT_EQ(receive(R"({
      "deletedVideos": [{"video_id": "200001", "title": "theirs", "deleted_at": "2025-03-08"},
                        {"video_id": "200002", "deleted_at": "2025-03-08"}, {"video_id": "x"}, 7],
      "videos": [{"video_id": "200001"}, {"video_id": "200002"}],
      "doneVideos": [{"video_id": "200001"}, {"video_id": "200002"}]})"),
            R"({"ok": true, "productId": "100001", "new": true, "videos": 0, "done": 0})"_json);
  EXPECT_EQ(select("SELECT * FROM pool_videos"), JsonArray());
  // The bin row takes title, play address and file from the local pool row, and time and name from
  // the push. The status 处理中 is not carried over. 200002 keeps its later time and its empty name.
  EXPECT_EQ(select(R"(SELECT title, deleted_at, deleted_by, play_url, file_path, kavri_status
                      FROM deleted_videos ORDER BY video_id)"),
            R"([["ours", "2025-03-08", "乙", "play", "/a.mp4", ""],
                ["", "2025-03-09", "", "", "", ""]])"_json);
}

TEST_F(ReceivePush, ARestoreHoldsHereAndALaterDeletionStillTravels) {
  test::TestStore here;  // where the user deletes and restores; `db` is a peer
  test::run_sql(here.db, R"(
      INSERT INTO products(product_id, status, batch_date, created_at, updated_at)
        VALUES ('100001', 'pooled', '', '', '2025-03-01 00:00:00');
      INSERT INTO pool_videos(video_id, product_id, added_at, kavri_status, file_path)
        VALUES ('200001', '100001', '', '完成', '/a.mp4'))");
  // Exports the product from one store and merges it into the other, as a real exchange would. The
  // product must be pooled in the source, or value() throws.
  const auto push = [&](Database& from, Database& to, const PushOrigin& origin) {
    EXPECT_TRUE(
        pool_receive_push(to, images, folders, pool_push_payload(from, "100001").value(), origin)
            .ok());
  };
  // The first column tells the table, and the third means the status for a pool row but the
  // deleter's name for a bin row.
  const auto videos = [](Database& hub) {
    return test::select(hub, R"(SELECT 'pool', video_id, kavri_status FROM pool_videos
                                UNION ALL SELECT 'bin', video_id, deleted_by FROM deleted_videos)");
  };
  push(here.db, db, IMMEDIATE);
  // Only the clock of `here` moves, so the deletion is stamped 12:01 while the peer's clock still
  // says 12:00.
  here.time.advance(60);
  video_delete(here.db, "100001", "200001");
  push(here.db, db, IMMEDIATE);
  // Taken while the peer holds the deletion of 12:01, to be replayed after the restore.
  const JsonObject stale = pool_push_payload(db, "100001").value();  // as an older peer keeps it

  // The restore happens at 12:02, later than the deletion that both following pushes bring back,
  // so the video has to stay in the pool with its done mark.
  here.time.advance(60);
  EXPECT_EQ(video_restore(here.db, "100001", "200001"), Restore::done);
  push(here.db, db, IMMEDIATE);  // the peer cannot tell a restore from a deletion it lacks
  EXPECT_EQ(test::select(db, "SELECT video_id FROM deleted_videos"), R"([["200001"]])"_json);
  pool_receive_push(here.db, images, folders, stale, LATER_WINS);
  push(db, here.db, LATER_WINS);
  EXPECT_EQ(videos(here.db), R"([["pool", "200001", "完成"]])"_json);

  // The peer's clock goes from 12:00 to 12:03, past the restore of 12:02. Restoring and deleting
  // again gives the deletion that new time, and so it is accepted.
  time.advance(180);
  EXPECT_EQ(video_restore(db, "100001", "200001"), Restore::done);
  video_delete(db, "100001", "200001");
  push(db, here.db, LATER_WINS);
  EXPECT_EQ(videos(here.db), R"([["bin", "200001", "乙"]])"_json);
}

TEST_F(ReceivePush, DoneMarksAndLinksOnlyAddToWhatIsHere) {
  // One row for each situation: done with a file, queued with a verdict, failed, and done but
  // belonging to another product.
  run(R"(INSERT INTO pool_videos(video_id, product_id, title, added_at, kavri_status, verdict,
                                 file_path)
         VALUES ('200001', '100001', 'ours', '', '完成', '', '/a.mp4'),
                ('200002', '100001', '', '', '排队中', 'kept', ''),
                ('200004', '100001', '', '', '失败', '', ''),
                ('200005', '100009', '', '', '完成', '', ''))");
  // The two counted are 200002, which turns from queued to done, and 200003, which is created;
  // 200001 was done already. Ids may be numbers or have blanks around them, and a link may name
  // its video as videoId or video_id.
  EXPECT_EQ(receive(R"({
      "videos": [{"video_id": "200001", "title": "theirs"}],
      "doneVideos": [{"video_id": "200001", "verdict": "v"}, {"video_id": "200002", "verdict": "v"},
                     {"video_id": 200003, "verdict": "v"}],
      "fileLinks": [{"videoId": "200001", "url": "u"}, {"video_id": " 200002 ", "url": "u"},
                    {"videoId": "200003", "url": "u", "productId": "100009"},
                    {"videoId": "200004", "url": "u"}, {"videoId": "200005", "url": "u"}]})")
                ["done"],
            2);
  // 200002 alone gets a link: 200001 has a file, the link for 200003 names another product, 200004
  // is not done, and 200005 belongs to 100009. Title and verdict of rows that were here stay, even
  // the empty verdict of 200001.
  EXPECT_EQ(
      select("SELECT title, kavri_status, verdict, remote_url FROM pool_videos ORDER BY video_id"),
      R"([["ours", "完成", "", ""], ["", "完成", "kept", "u"], ["", "完成", "v", ""],
          ["", "失败", "", ""], ["", "完成", "", ""]])"_json);
}

}  // namespace
}  // namespace tesmar::store
