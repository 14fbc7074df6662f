/*
 * Drives the routes that take a product from the staging list through the pending list to the pool
 * and out again, and its videos into the bin and back. The fixture seeds three products and three
 * videos straight into the database; `send` and `edit` then post as the console does, with the
 * product's id added to the body. Many tests also check `told()`, the calls that the hub has made
 * to its watched parts. Reading it empties it, so a bare `told()` throws away what the preparation
 * caused.
 */
#include "support/watched_hub.h"

namespace tesmar::hub {
namespace {

// Product 100001 with three captured videos, and 100002 and 100003 with none; all staging.
struct Pool : testing::Test, test::WatchedHub {
  Pool() {
    // The times are chosen to tell orders apart: 100002 was created before 100001 but updated
    // after it, and 100003 belongs to yesterday's batch. The blank titles and covers test what is
    // shown in their place.
    sql(R"(
        INSERT INTO products(product_id, title, batch_date, created_at, updated_at)
        VALUES ('100001', '水杯', '2025-03-10', '2025-03-10 09:00:00', '2025-03-10 09:00:00'),
               ('100002', 'Box', '2025-03-10', '2025-03-10 08:00:00', '2025-03-10 10:00:00'),
               ('100003', 'Old', '2025-03-09', '2025-03-09 08:00:00', '2025-03-09 08:00:00');
        INSERT INTO videos(video_id, product_id, title, cover_url, play_url, batch_date, added_at)
        VALUES ('71', '100001', 'a', 'cover', 'play', '2025-03-10', '1'),
               ('72', '100001', 'b', '', '', '2025-03-10', '2'),
               ('73', '100001', '', '', '', '2025-03-10', '3'))");
  }

  void sql(const std::string& script) { test::run_sql(hub.db, script); }

  test::Answer send(std::string_view path, JsonObject body = {}, const Json& product = 100001) {
    // Set last, so it replaces any "productId" in the body. It is a Json, which lets tests send
    // text, a list or a blank as the id.
    body.set("productId", product);
    return api().post(path, body);
  }
  Json edit(std::string_view path, const JsonObject& body = {}, const Json& product = 100001) {
    return send(path, body, product).json();
  }

  static std::vector<Json> column(const Json& rows, std::string_view key) {
    std::vector<Json> values;
    for (const Json& row : rows.items()) values.push_back(row[key]);
    return values;
  }
  std::vector<Json> listed(std::string_view path) {
    return column(get(path)["products"], "product_id");
  }
  Json product() { return get("/api/product?productId=100001")["product"]; }
};

TEST_F(Pool, TheStagingListShowsTodayThroughItsFilters) {
  // Only 100001 gets a source and an ROI, so each filter below splits the two products of today.
  edit("/api/source", {{"url", "https://supplier"}});
  edit("/api/roi/set", {{"roi", 1.5}});
  // A filter value that makes no sense is ignored and does not empty the list: "abc", the
  // infinities and nan all leave both products. A search ignores case, matches a part of the id
  // and takes a quote as plain text. The spelling .15e1 is 1.5 and so still finds 100001.
  const std::pair<const char*, JsonArray> cases[] = {{"", {"100002", "100001"}},
                                                     {"roiMin=abc&source=x", {"100002", "100001"}},
                                                     {"q=bOX", {"100002"}},
                                                     {"q=0001", {"100001"}},
                                                     {"q=%27+OR+1--", {}},
                                                     {"source=bound", {"100001"}},
                                                     {"source=unbound", {"100002"}},
                                                     {"roi=yes", {"100001"}},
                                                     {"roi=no", {"100002"}},
                                                     {"roiMin=1.5", {"100001"}},
                                                     {"roiMin=1.6", {}},
                                                     {"roiMin=+.15e1", {"100001"}},
                                                     {"roiMin=inf", {"100002", "100001"}},
                                                     {"roiMin=-Infinity", {"100002", "100001"}},
                                                     {"roiMin=%20nan", {"100002", "100001"}}};
  for (const auto& [query, ids] : cases) {
    EXPECT_EQ(listed(std::string("/api/products?") + query), ids) << query;
  }
  // `updated_at` is still the seeded time: source and ROI are kept in `product_meta` and do not
  // touch the product's own row.
  EXPECT_EQ(get("/api/products?roi=yes"), R"({"total": 1, "products": [{"product_id": "100001",
      "title": "水杯", "price_range": "", "image_url": "", "image_path": "", "shop_name": "",
      "status": "staging", "updated_at": "2025-03-10 09:00:00", "is_new": 1, "video_count": 3,
      "source_url": "https://supplier", "breakeven_roi": 1.5}]})"_json);
  // Newest first, by the seeded `added_at` of 3, 2 and 1.
  EXPECT_THAT(column(product()["videos"], "video_id"), ElementsAre("73", "72", "71"));
  EXPECT_EQ(edit("/api/product", {}, 100002)["product"]["note"], "");
  EXPECT_EQ(get("/api/product")["error"], "商品不在缓存");
}

TEST_F(Pool, PendingProductsOutlastTheDayAndTheClearingOfStaging) {
  // The text "false" sets the flag, as the pending list below shows. 999999 has no product row and
  // so never appears in that list.
  for (const int id : {100002, 100003, 999999}) edit("/api/pending", {{"pending", "false"}}, id);
  // Only 100001 is left in staging to be cleared. The pending list also keeps 100003, whose batch
  // is a day old.
  EXPECT_EQ(edit("/api/staging/clear")["removed"], 1);
  EXPECT_THAT(listed("/api/pending/list"), ElementsAre("100002", "100003"));
  EXPECT_THAT(listed("/api/pending/list?roiMin=inf"), ElementsAre("100002", "100003"));

  EXPECT_EQ(edit("/api/pending/out", {}, 100003)["ok"], true);
  EXPECT_EQ(edit("/api/pending/out", {}, 100003)["ok"], false);
  // Leaving the pending list puts 100003 among today's products, although its batch was
  // yesterday's.
  EXPECT_THAT(listed("/api/products"), ElementsAre("100003"));
  edit("/api/pending", {{"pending", 1}}, 100003);
  EXPECT_EQ(edit("/api/pending", {{"pending", 0}}, 100003)["inPool"], false);
  // Counts 100002 alone, since 100003 has just been taken out. The sum then shows that no flag is
  // left, not even that of 999999.
  EXPECT_EQ(edit("/api/pending/clear")["removed"], 1);
  EXPECT_EQ(select("SELECT SUM(pending) FROM bar_flags"), "[[0]]"_json);

  // A pooled product cannot become pending; the answer tells its real state along with the error.
  edit("/api/pool", {}, 100002);
  EXPECT_EQ(edit("/api/pending", {{"pending", true}}, 100002),
            R"({"ok": true, "pending": false, "inPool": false, "pooled": true,
                "error": "已在选品池子里，待定池只接未入池的商品"})"_json);
}

TEST_F(Pool, ABarFlagNeedsAProductId) {
  // Blank, too short, with a letter, far too long, and a list instead of a text. None may leave a
  // row, while spaces around a good id are accepted.
  for (const Json& id : {Json(""), Json("12345"), Json("10000x"), Json(std::string(1 << 20, '1')),
                         Json(JsonArray{100002})}) {
    EXPECT_EQ(edit("/api/pending", {{"pending", true}}, id),
              R"({"ok": false, "error": "productId 无效"})"_json);
  }
  EXPECT_EQ(select("SELECT * FROM bar_flags"), JsonArray());
  EXPECT_EQ(edit("/api/pending", {{"pending", true}}, " 100002 ")["inPool"], true);
}

TEST_F(Pool, TheSelectionBarLearnsEveryMark) {
  edit("/api/pool");
  edit("/api/roi/set", {{"roi", 0}});
  edit("/api/note", {{"note", "n"}});
  edit("/api/source", {{"url", "u"}}, 999999);
  edit("/api/pending", {{"pending", true}}, 999999);
  // Set behind the routes' back: the answer below still calls 100002 not pending, whereas 999999,
  // which has no product row, goes by its flag.
  sql("INSERT INTO bar_flags(product_id, pending) VALUES ('100002', 1)");
  // The page's time is in milliseconds, and its 999 must not count: 100001 was created in that
  // same second and is not yet "seen". 100002 was created an hour earlier and is, although its
  // update came later.
  const double stored_at = *parse_time("2025-03-10 09:00:00");
  JsonObject request{{"ids", JsonArray{100001, "100002", 999999, 100001}},
                     {"pageTs", stored_at * 1000 + 999}};
  // An ROI of 0 is reported as 0.0 and not as null, which means that none is set. The repeated id
  // gives one entry.
  EXPECT_EQ(post("/api/check", request)["states"], R"({
      "100001": {"seen": false, "hasSource": false, "pooled": true, "roi": 0.0, "pending": false, "note": true},
      "100002": {"seen": true, "hasSource": false, "pooled": false, "roi": null, "pending": false, "note": false},
      "999999": {"seen": false, "hasSource": true, "pooled": false, "roi": null, "pending": true, "note": false}
      })"_json);
  // With a time that cannot be read, a known product counts as seen.
  request.set("pageTs", "soon");
  EXPECT_EQ(post("/api/check", request)["states"]["100001"]["seen"], true);

  JsonArray many;
  for (int id = 0; id < 250; ++id) many.emplace_back(id);
  // Of 250 ids, only 200 are answered.
  EXPECT_EQ(post("/api/check", JsonObject{{"ids", many}})["states"].members().size(), 200);
  EXPECT_EQ(send("/api/check").status, 400);
}

TEST_F(Pool, AProductEntersWithItsVideosAndLeavesATombstone) {
  edit("/api/pending", {{"pending", true}});
  EXPECT_EQ(edit("/api/pool/add")["ok"], true);
  EXPECT_TRUE(is_folder(root / "pools/水杯_100001"));
  // Entering the pool takes the product off the pending list.
  EXPECT_EQ(select("SELECT pending FROM bar_flags"), "[[0]]"_json);
  EXPECT_EQ(edit("/api/pool")["ok"], false);
  // One entry gives one pair of calls: the refused second attempt adds none.
  EXPECT_THAT(told(), ElementsAre("then sync 100001", "then pool 100001"));

  sql("UPDATE pool_videos SET kavri_status=IIF(video_id='71', '排队中', '完成')");
  EXPECT_EQ(get("/api/pool/list")["products"], R"([{"product_id": "100001", "title": "水杯",
      "price_range": "", "image_url": "", "image_path": "", "shop_name": "", "detail_url": "",
      "pool_added_at": "2025-03-10 12:00:00", "qrcode_url": "", "video_count": 3, "done_count": 2,
      "run_count": 0, "queue_count": 1, "source_url": null, "breakeven_roi": null, "note": null,
      "remote_from": null}])"_json);

  EXPECT_EQ(edit("/api/pool/out")["ok"], true);
  // The second removal finds nothing to do, so below there is one "remove" and one tombstone.
  EXPECT_EQ(edit("/api/pool/out"), R"({"ok": false})"_json);
  EXPECT_THAT(told(), ElementsAre("then remove 100001"));
  EXPECT_EQ(select("SELECT * FROM pool_tombstones"),
            R"([["100001", "2025-03-10 12:00:00", ""]])"_json);

  edit("/api/pool", {}, 100002);
  time.advance(1);
  // Entering again deletes the tombstone. 100001 now comes first, as the latest to enter, and its
  // two finished videos show that their states outlived its absence.
  edit("/api/pool/add");
  EXPECT_EQ(select("SELECT * FROM pool_tombstones"), "[]"_json);
  EXPECT_THAT(column(edit("/api/pool/list")["products"], "done_count"), ElementsAre(2, 0));
}

TEST_F(Pool, AProductNeverLeavesWithoutItsTombstone) {
  edit("/api/pool");
  // The trigger makes the second half of the removal fail. The product must then still be pooled,
  // so both writes have to share one transaction.
  sql("CREATE TRIGGER full BEFORE INSERT ON pool_tombstones BEGIN SELECT RAISE(ABORT, 'full'); "
      "END");
  EXPECT_EQ(send("/api/pool/out").status, 500);
  EXPECT_EQ(product()["status"], "pooled");
}

TEST_F(Pool, AProductEntersWithAllItsVideosOrNotAtAll) {
  // Here the videos fail to be stored, and the product must stay in staging with none of them in
  // the pool.
  sql("CREATE TRIGGER full BEFORE INSERT ON pool_videos BEGIN SELECT RAISE(ABORT, 'full'); END");
  EXPECT_EQ(send("/api/pool/add").status, 500);
  EXPECT_EQ(product()["status"], "staging");
  EXPECT_EQ(select("SELECT COUNT(*) FROM pool_videos"), "[[0]]"_json);
}

TEST_F(Pool, IgnoredAndPausedProductsStayWhereTheyAre) {
  edit("/api/ignore", {{"reason", "贵"}});
  EXPECT_EQ(edit("/api/pool")["ok"], false);
  // An ignored product and an unknown one get the same refusal, and neither leaves a folder
  // behind.
  for (const int id : {100001, 999999}) {
    EXPECT_THAT(edit("/api/pool/add", {}, id)["error"].as_text(), StartsWith("该商品还没被旁听到"));
  }
  EXPECT_EQ(select("SELECT product_id, reason FROM ignore_list"), R"([["100001", "贵"]])"_json);
  EXPECT_FALSE(path_exists(root / "pools"));

  // The plan shown is the one updated last, even though it is deleted and the older one is active.
  sql(R"(UPDATE products SET status='paused' WHERE product_id='100002';
         INSERT INTO qc_plan_map(plan_name, product_id, status, created_at, updated_at)
         VALUES ('last', '100002', 'deleted', '', '2'), ('first', '100002', 'active', '', '1'))");
  EXPECT_EQ(edit("/api/pool/out", {}, 100002)["error"], "请先加入选品池");
  EXPECT_THAT(column(get("/api/pool/paused/list")["products"], "plan_name"), ElementsAre("last"));
  EXPECT_THAT(told(), IsEmpty());
  // Pausing does not bar a product from the pool, as ignoring does.
  EXPECT_EQ(edit("/api/pool", {}, 100002)["ok"], true);
}

TEST_F(Pool, EveryMetadataEditIsStampedAndPushed) {
  const std::pair<const char*, JsonObject> edits[] = {
      {"/api/source", {{"url", ""}}},
      {"/api/roi", {{"price", "12.3456789"}, {"loss", 2}, {"cost", "word"}, {"breakevenRoi", 3}}},
      {"/api/source", {{"url", " link "}}},
      {"/api/roi/set", {{"roi", "1.8"}}},
      {"/api/note", {{"note", "好"}}}};
  int fresh_id = 0;
  for (const auto& [path, body] : edits) {
    time.advance(1);
    EXPECT_EQ(edit(path, body), R"({"ok": true})"_json);
    EXPECT_THAT(told(), ElementsAre("then sync 100001", "then meta 100001"));
    // A product that the hub does not know can be edited too. Its id is new in each round, so the
    // two rows with the current time are this one and that of 100001, which every edit has to
    // stamp again.
    edit(path, body, ++fresh_id);
    told();
    EXPECT_EQ(select("SELECT COUNT(*) FROM product_meta WHERE updated_at='" +
                     time.clock().time_text() + "'"),
              "[[2]]"_json)
        << path;
  }
  // The price is rounded to six decimals and a word becomes null. The link keeps its spaces, and
  // the 1.8 set later replaces the 3.
  EXPECT_EQ(select("SELECT source_url, roi_price, roi_cost, roi_loss, breakeven_roi "
                   "FROM product_meta WHERE product_id='100001'"),
            R"([[" link ", 12.345679, null, 2.0, 1.8]])"_json);
  EXPECT_EQ(edit("/api/note/get")["note"], "好");
}

TEST_F(Pool, OnlyABlankClearsTheRoi) {
  edit("/api/roi/set", {{"roi", 1.8}});
  told();
  // Each of these is refused and leaves 1.8 in place. If a slip such as "1,8" were read as blank,
  // it would delete the figure.
  const Json slips = R"(["1,8", "nan", null, [], {}])"_json;
  for (const Json& roi : slips.items()) EXPECT_EQ(send("/api/roi/set", {{"roi", roi}}).status, 400);
  EXPECT_EQ(edit("/api/roi/set", {{"roi", 2}}, "")["error"], "需要 productId 与 roi");
  EXPECT_EQ(product()["breakeven_roi"], 1.8);
  EXPECT_THAT(told(), IsEmpty());
  edit("/api/roi/set", {{"roi", " "}});
  EXPECT_EQ(product()["breakeven_roi"], Json());
}

TEST_F(Pool, AVideoIsAddedByHandOnce) {
  const auto add = [&](const Json& id, const Json& product = 100001) {
    return send("/api/video/add", {{"videoId", id}}, product);
  };
  // Too short, too long, and with a letter at the end.
  for (const char* id : {"12345678901234", "123456789012345678901", "12345678901234x"}) {
    EXPECT_EQ(add(id).status, 400) << id;
  }
  const std::string id = "99999999999999654321";
  EXPECT_EQ(add(id, "").status, 400);
  // Sent as a number beyond the signed 64-bit range, whose digits must all survive; the list below
  // shows them unchanged.
  EXPECT_EQ(add(parse_json(id)).json(), R"({"ok": true, "dup": false, "status": ""})"_json);
  sql("UPDATE pool_videos SET kavri_status='完成'");
  // A video id is unique across products: it is a duplicate under 100002 too, and the answer gives
  // the state that the video has reached.
  EXPECT_EQ(add(" " + id, 100002).json(), R"({"ok": false, "dup": true, "status": "完成"})"_json);
  edit("/api/video/note", {{"videoId", id}, {"note", "n"}});
  EXPECT_THAT(told(), ElementsAre("then sync 100001"));
  // A video without a title is named after the last six digits of its id.
  EXPECT_EQ(edit("/api/pool/videos")["videos"], R"([{"video_id": "99999999999999654321",
      "title": "视频 654321", "cover": "", "added_at": "2025-03-10 12:00:00", "kavri_status": "完成",
      "kavri_batch": "", "file_path": "", "verdict": "", "note": "n", "kavri_stage": "",
      "kavri_percent": 0, "remote_url": ""}])"_json);

  edit("/api/video/delete", {{"videoId", id}});
  // A deleted video cannot be added by hand again, not even to another product; the way back is to
  // restore it.
  const test::Answer blocked = add(id, 100002);
  EXPECT_EQ(blocked.status, 409);
  EXPECT_THAT(blocked.body, HasSubstr("该视频已于 2025-03-10 12:00:00 删除"));
}

TEST_F(Pool, VideosGoToTheBinAndComeBack) {
  const std::string file = root.write("71.mp4", "video");
  edit("/api/pool/add");
  // All three are set to "in progress" first, then 71 alone to finished with a real file, so that
  // the bin and the restored rows can be told apart.
  sql("UPDATE pool_videos SET kavri_status='处理中';"
      "UPDATE pool_videos SET kavri_status='完成', file_path='" +
      file + "' WHERE video_id='71'");
  told();

  // The product has to be the video's own, or nothing is deleted.
  EXPECT_EQ(edit("/api/video/delete", {{"videoId", 71}}, 100002)["ok"], false);
  EXPECT_EQ(edit("/api/video/delete", {{"videoId", 71}})["ok"], true);
  time.advance(1);
  // The four entries come to one video: 73 is named twice, and a path and a full-width digit are
  // not ids.
  EXPECT_EQ(
      edit("/api/video/delete-many", {{"videoIds", JsonArray{73, "73", "../x", "７"}}})["deleted"],
      1);
  EXPECT_EQ(edit("/api/video/delete-many")["deleted"], 0);
  EXPECT_THAT(told(), ElementsAre("drop 71", "drop 71", "then sync 100001", "drop 73", "drop 73",
                                  "then sync 100001"));
  const Json bin = edit("/api/video/deleted");
  EXPECT_EQ(bin["productInPool"], true);
  // The latest deletion comes first, so these are 73 and then 71, the one with a file.
  EXPECT_THAT(column(bin["videos"], "has_file"), ElementsAre(false, true));
  EXPECT_THAT(column(bin["videos"], "cover"), ElementsAre("", "cover"));

  edit("/api/pool/out");
  // A video can only return to a product that is in the pool.
  EXPECT_EQ(send("/api/video/restore", {{"videoId", 71}}).status, 409);
  edit("/api/pool/add");
  // Entering the pool again copies the captured videos but not those in the bin.
  EXPECT_THAT(column(edit("/api/pool/videos")["videos"], "video_id"), ElementsAre("72"));
  edit("/api/pool", {}, 100002);
  EXPECT_EQ(send("/api/video/restore", {{"videoId", 71}}, 100002).status, 404);
  told();

  for (const int id : {71, 73})
    EXPECT_EQ(send("/api/video/restore", {{"videoId", id}}).status, 200);
  EXPECT_EQ(told().size(), 2);
  // The finished video returns with its state and file, while 73, deleted in the middle of its
  // work, returns with a blank state and a title made from its id.
  EXPECT_EQ(
      select(
          "SELECT title, play_url, kavri_status, file_path!='' FROM pool_videos ORDER BY video_id"),
      R"([["a", "play", "完成", 1], ["b", "", "处理中", 0], ["视频 73", "", "", 0]])"_json);
  EXPECT_EQ(edit("/api/video/deleted")["videos"], "[]"_json);
}

TEST_F(Pool, ARepeatedDeletionMergesWithTheEntryInTheBin) {
  edit("/api/pool/add");
  // An entry for the same video from another hub, under another product, with a later date and a
  // file.
  sql(R"(INSERT INTO deleted_videos(video_id, product_id, title, deleted_at, deleted_by, file_path,
                                    kavri_status)
         VALUES ('72', '100002', 'old', '2030', 'peer', 'kept', '完成'))");
  edit("/api/video/delete", {{"videoId", 72}});
  // There is still one row. Product, title and state come from the new deletion, while the date,
  // the deleter and the file path of the older entry stay.
  EXPECT_EQ(select("SELECT product_id, title, deleted_at, deleted_by, file_path, kavri_status "
                   "FROM deleted_videos"),
            R"([["100001", "b", "2030", "peer", "kept", ""]])"_json);
}

}  // namespace
}  // namespace tesmar::hub
