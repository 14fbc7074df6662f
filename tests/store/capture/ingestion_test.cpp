#include "base/error.h"
#include "base/result.h"
#include "store/capture/categories.h"
#include "store/capture/entity_ref.h"
#include "store/capture/ledger.h"
#include "store/capture/pending_refs.h"
#include "store/capture/product_list.h"
#include "store/capture/values.h"
#include "store/capture/video_rank.h"
#include "store/pool/pending.h"
#include "store/pool/transitions.h"
#include "store/pool/videos.h"
#include "store/replication/receive_push.h"
#include "support/test_store.h"

namespace tesmar::store {
namespace {

constexpr const char* URL = "https://h/p?date_type=1&begin_date=a&end_date=b";
constexpr const char* WINDOW = "1|a|b";

struct Ingestion : testing::Test, test::TestStore {
  JsonObject list(const Json& rows, const char* url = URL) {
    const JsonObject body{{"data", JsonObject{{"data_result", rows}}}};
    return ingest_compass_bring_good(db, images, sample, {body, url, "market_hot_sale", "h"});
  }

  // Lists a video of product 100001 by its reference alone.
  JsonObject list_ref(const std::string& ref, const std::string& title,
                      const char* cover = "//h/c") {
    const JsonObject video{{"video_ref", ref},
                           {"title", title},
                           {"cover", cover},
                           {"author_name", "a"},
                           {"publish_time", "昨天"}};
    return list(JsonArray{
        JsonObject{{"product_info", R"({"id": 100001})"_json}, {"videos", JsonArray{video}}}});
  }

  JsonObject rank(Json rows, const char* url = URL) {
    for (const char* key :
         {"data", "compass_general_table_value", "video_bring_goods_rank", "module_data", "data"}) {
      rows = JsonObject{{key, rows}};
    }
    return ingest_video_rank(db, rows.members(), url);
  }

  // A null play_url takes `address`, which may be a value of any kind.
  JsonObject look_up(const std::string& ref, const Json& video_id, const char* play_url = "play",
                     const Json& address = Json()) {
    const JsonObject video{{"video_id", video_id},
                           {"play_url", play_url ? Json(play_url) : address}};
    const JsonObject body{{"entity", JsonObject{{"video", video}}}, {"remaining_cnt", 9}};
    return ingest_entity_ref(db,
                             {{"reqBody", dump_json(JsonObject{{"ref", ref}})}, {"body", body}});
  }

  std::vector<std::string> pending() {
    std::vector<std::string> refs;
    for (const PendingRef& ref : pending_refs_by_product(db, "100001", WINDOW)) {
      refs.push_back(ref.ref);
    }
    return refs;
  }

  Json select(std::string_view query) { return test::select(db, query); }

  ImageQueue images;
  VideoRowSample sample{root / "logs"};
};

TEST_F(Ingestion, AProductListIsStoredFieldByField) {
  const JsonObject result =
      list(R"([7, {"product_info": {"id": 12345}, "videos": [{"video_id": 900009}]},
      {"product_info": {"id": 100001, "name": " 杯\ud83d", "price_info": {"price": 59.0}, "cover": "i",
                        "shop_list": [{"id": 200002, "shop_name": "店"}], "url_list": ["qr"],
                        "product_detail_h5_url": "d", "price_bin": "b"},
       "videos": [{"video_id": 700001, "publish_time": 1700000000000}, {"title": "nameless"},
                  {"video_id": 700001, "video_ref": "unused", "title": "t"}, {"video_ref": "r"}]},
      {"product_info": {"id": "100002", "price_info": "x", "price_bin": "b", "shop_list": "x"}}])"_json);
  EXPECT_EQ(Json(result), R"({"ok": true, "videosAdded": 2, "refsPending": 1, "newProducts": [
      {"productId": "100001", "title": "杯\ufffd", "price": "59.0", "image": "i"},
      {"productId": "100002", "title": "", "price": "b", "image": ""}]})"_json);
  EXPECT_EQ(select("SELECT shop_id, shop_name, qrcode_url, detail_url, status FROM products"),
            R"([["200002", "店", "qr", "d", "staging"], ["", "", "", "", "staging"]])"_json);
  EXPECT_EQ(select("SELECT video_id, title, published_at FROM videos"),
            Json(JsonArray{Json(JsonArray{"700001", "t", format_time(1700000000)})}));
  EXPECT_EQ(select("SELECT video_ref, win, fp FROM video_refs"), R"([["r", "1|a|b", ""]])"_json);
  EXPECT_EQ(select("SELECT endpoint, body_hash, items_added FROM ingest_log"),
            R"([["market_hot_sale", "h", 2]])"_json);
  EXPECT_EQ(images.take()->url, "i");
  EXPECT_FALSE(images.take());
}

TEST_F(Ingestion, ARowThatLacksAFieldKeepsWhatIsStored) {
  list(R"([{"product_info": {"id": 100001, "name": "杯", "price_info": {"price_range": "¥5"},
      "image_url": "i", "shop_list": [{"shop_id": 200002, "shop_name": "店"}], "url_list": ["qr"],
      "product_detail_h5_url": "d", "price_bin": "b"}}])"_json);
  pool_add(db, "100001");
  const char* const stored =
      "SELECT title, price_range, image_url, shop_name, shop_id, "
      "qrcode_url, detail_url, price_bin FROM products";
  for (const char* row : {R"({"product_info": {"id": 100001}})",
                          R"({"product_info": {"id": "100001", "name": " ", "shop_list": "x",
                              "price_info": {}, "url_list": []}})"}) {
    list(JsonArray{parse_json(row)});
    EXPECT_EQ(select(stored), R"([["杯", "¥5", "i", "店", "200002", "qr", "d", "b"]])"_json) << row;
  }
  list(R"([{"product_info": {"id": 100001, "name": "新"}}])"_json);
  EXPECT_EQ(select(stored), R"([["新", "¥5", "i", "店", "200002", "qr", "d", "b"]])"_json);
}

TEST_F(Ingestion, ALaterCaptureRespectsWhatTheUserDid) {
  const Json rows = R"([{"product_info": {"id": 100001},
                         "videos": [{"video_id": 700001}, {"video_id": 700002}]},
                        {"product_info": {"id": 100002}, "videos": [{"video_id": 700003}]}])"_json;
  bar_pending_set(db, "100002", true);
  list(rows);
  pool_add(db, "100001");
  EXPECT_THAT(list(rows)["newProducts"].items(), IsEmpty());
  video_delete(db, "100001", "700002");

  time.advance(SECONDS_PER_DAY);
  EXPECT_EQ(list(rows)["newProducts"].items().size(), 2);
  EXPECT_EQ(select("SELECT status, batch_date, created_at, pending_added_at FROM products"),
            R"([["pooled", "2025-03-11", "2025-03-10 12:00:00", ""],
                ["pending", "2025-03-11", "2025-03-10 12:00:00", "2025-03-10 12:00:00"]])"_json);
  EXPECT_EQ(select("SELECT video_id FROM pool_videos"), R"([["700001"]])"_json);
}

TEST_F(Ingestion, AFailingListStoresNothing) {
  EXPECT_EQ(list(JsonObject{{"a", 1}})["error"], "响应无 data_result");
  const JsonObject text_data{{"data", "{\"data_result\": []}"}};
  EXPECT_EQ(ingest_compass_bring_good(db, images, sample, {text_data, URL, "market_hot_sale", "h"}),
            json_error("响应无 data_result"));
  test::run_sql(db, R"(CREATE TRIGGER full BEFORE INSERT ON ingest_log
                       BEGIN SELECT RAISE(ABORT, 'full'); END)");
  EXPECT_THROW(list_ref("r", "t"), Error);
  EXPECT_EQ(select("SELECT 1 FROM products UNION SELECT 1 FROM video_refs"), "[]"_json);
}

// A page may change the shape of one row: the others are stored all the same.
TEST_F(Ingestion, ARowOfAnotherShapeCostsNothingElse) {
  const Json first = R"({"product_info": {"id": 100001, "name": "新"},
                         "videos": [{"video_id": 700001}, {"video_ref": "r"}]})"_json;
  // Row 2, and the shop stored for its product.
  const Json cases = R"([
      [{"id": 100002, "shop_list": {"shop_id": "100200301", "shop_name": "店"}}, [["100200301", "店"]]],
      [{"id": 100002, "shop_list": true}, [["", ""]]],
      [{"id": 100002, "shop_list": 1}, [["", ""]]],
      [{"id": 100002, "shop_list": [1, {"shop_id": 100200301}]}, [["", ""]]],
      [{"id": 100002, "price_info": [1], "url_list": {"a": 1}, "shop_list": [{"shop_name": {}}]},
       [["", ""]]],
      ["{\"id\": 100002}", []], [[{"id": 100002}], []], [true, []], [100002, []]])"_json;
  for (const Json& c : cases.items()) {
    const JsonArray& step = c.items();
    test::run_sql(db, "DELETE FROM videos; DELETE FROM video_refs; DELETE FROM products");
    const JsonObject second{{"product_info", step[0]},
                            {"videos", JsonObject{{"video_id", 700002}}},
                            {"video_list", "x"}};
    const JsonObject result = list(JsonArray{first, second});
    EXPECT_EQ(result["videosAdded"], 1) << step[0];
    EXPECT_EQ(result["refsPending"], 1) << step[0];
    EXPECT_EQ(result["newProducts"].items().size(), 1 + step[1].items().size()) << step[0];
    EXPECT_EQ(select("SELECT title FROM products WHERE product_id='100001' UNION ALL "
                     "SELECT video_id FROM videos UNION ALL SELECT video_ref FROM video_refs"),
              R"([["新"], ["700001"], ["r"]])"_json)
        << step[0];
    EXPECT_EQ(select("SELECT shop_id, shop_name FROM products WHERE product_id='100002'"), step[1])
        << step[0];
  }

  // A ranking whose path changed shape is refused, as one whose row list did.
  for (const char* body : {R"({"data": "x"})", R"({"data": {"module_data": [1]}})"}) {
    EXPECT_EQ(ingest_video_rank(db, parse_json(body).members(), URL),
              json_error("响应无 video_bring_goods_rank.data"))
        << body;
  }
  EXPECT_EQ(rank(R"([{"cell_info": {"video": {"video": {"video_ref": "rr"}},
                                    "product_list": {"product_list": {"product_id": 100001}}}},
                     {"cell_info": {"video": "x", "product_list": true}}])"_json)["refsPending"],
            1);
}

TEST_F(Ingestion, ThePendingListLosesItsOldestBeyondTheLimit) {
  test::run_sql(db, R"(
      WITH RECURSIVE n(i) AS (VALUES (1) UNION ALL SELECT i+1 FROM n WHERE i<500)
      INSERT INTO products(product_id, status, pending_added_at, batch_date, created_at, updated_at)
      SELECT i, 'pending', IIF(i=77, '', '2025-01-01'), '', '', '' FROM n;
      INSERT INTO bar_flags(product_id, pending) VALUES ('77', 1), ('100001', 1))");
  list(R"([{"product_info": {"id": 100001}}, {"product_info": {"id": 100002}}])"_json);
  EXPECT_EQ(select("SELECT product_id FROM bar_flags WHERE pending=0"), R"([["77"]])"_json);
  EXPECT_EQ(Json(bar_pending_set(db, "100002", true)),
            R"({"ok": true, "pending": true, "inPool": true, "pooled": false, "evicted": 1})"_json);
  EXPECT_EQ(select("SELECT product_id FROM products WHERE status='staging' ORDER BY 1"),
            R"([["1"], ["77"]])"_json);
}

TEST_F(Ingestion, ARankingStoresReferencesAndKeepsWhatItDoesNotShow) {
  EXPECT_EQ(Json(rank(R"([1, {"cell_info": {}}, {"cell_info": {
      "video": {"video": {"video_ref": "r", "video_title": "t", "video_cover": "//h/c?x",
                          "author": "a", "publish_time": 1700000000000}},
      "product_list": {"product_list": [{"product_id": 12345}, {"product_id": 100001}]}}}])"_json)),
            R"({"ok": true, "refsPending": 1, "win": "1|a|b"})"_json);
  rank(R"([{"cell_info": {"video": {"video": {"video_ref": "r"}}}}])"_json, "");
  EXPECT_EQ(select("SELECT product_id, r.title, win, cover_token, source, pushed, l.published_at "
                   "FROM video_refs r JOIN fp_ledger l USING (fp)"),
            Json(JsonArray{Json(
                JsonArray{"100001", "t", "1|a|b", "c", "listen", 1, format_time(1700000000)})}));
  EXPECT_EQ(select("SELECT 1 FROM products"), "[]"_json);
  EXPECT_EQ(rank(Json())["ok"], true);
  EXPECT_EQ(rank("text")["error"], "响应无 video_bring_goods_rank.data");
}

// Stored references, the ledger and peers compare these values: a form that a page sends today
// keeps its fingerprint, through the list and the ranking alike.
TEST_F(Ingestion, TodaysFormsKeepTheirFingerprints) {
  const std::string moment = format_time(1741000000);
  const Json forms = parse_json(
      fmt::format(R"([
      ["text time", " 宿舍收纳好物 ", "另一位达人", "2025-03-03 11:06:40",
       "https://images.invalid/covers/3.jpeg?x-expires=1",
       "253f0dd5363e1534f3e1e81a3180303d4d7d6795"],
      ["seconds", "宿舍收纳好物", "另一位达人", 1741000000, "//cdn/covers/3.jpeg", "{0}"],
      ["seconds with a fraction", "宿舍收纳好物", "另一位达人", 1741000000.25, "h/covers/3.jpeg",
       "{0}"],
      ["as the seconds read", "宿舍收纳好物", "另一位达人", "{1}", "h/covers/3.jpeg", "{0}"],
      ["numbers and a word", 12345, 678.5, "昨天", "//cdn/x.jpeg",
       "22af77f67eaf6b7661af9dac2609f119cb727c20"],
      ["blanks of other scripts", "\u3000收纳\t好物\u00a0", "\u3000达人", "2025-03-03",
       "x.jpeg", "5b5a5ea62395fa9a43f5b09c2ff90a86f507a251"]])",
                  video_fp("宿舍收纳好物", "另一位达人", moment, "c/covers/3.jpeg"), moment));
  JsonArray listed;
  JsonArray ranked;
  for (const Json& form : forms.items()) {
    const JsonArray& f = form.items();
    listed.emplace_back(JsonObject{{"video_ref", "list " + f[0].as_text()},
                                   {"video_name", f[1]},
                                   {"author_info", JsonObject{{"author_nick_name", f[2]}}},
                                   {"publish_time", f[3]},
                                   {"video_img", f[4]}});
    const JsonObject video{{"video_ref", "rank " + f[0].as_text()},
                           {"video_title", f[1]},
                           {"author", f[2]},
                           {"publish_time", f[3]},
                           {"video_cover", f[4]}};
    ranked.emplace_back(
        JsonObject{{"cell_info", JsonObject{{"video", JsonObject{{"video", video}}}}}});
  }
  list(JsonArray{JsonObject{{"product_info", R"({"id": 100001})"_json}, {"video_list", listed}}});
  rank(ranked);
  for (const Json& form : forms.items()) {
    const JsonArray& f = form.items();
    for (const char* reader : {"list ", "rank "}) {
      const Json stored = select(fmt::format(
          "SELECT r.fp, l.fp FROM video_refs r JOIN fp_ledger l USING (fp) WHERE video_ref='{}'",
          reader + f[0].as_text()));
      EXPECT_EQ(stored, Json(JsonArray{Json(JsonArray{f[5], f[5]})})) << reader << f[0];
    }
  }
}

// Every text that the list, the ranking and the lookup read, for product 100001, its video 700001,
// its references "r" (listed, then looked up as video 700002) and "rr" (ranked).
struct EveryText : Ingestion {
  void capture_all(const Json& value, const Json& moment) {
    const JsonObject video{{"video_name", value},
                           {"video_img", value},
                           {"author_info", JsonObject{{"author_nick_name", value}}},
                           {"publish_time", moment},
                           {"video_play_url", value}};
    JsonObject with_id = video;
    with_id.set("video_id", 700001);
    JsonObject with_ref = video;
    with_ref.set("video_ref", "r");
    const JsonObject shop{{"shop_id", 200002}, {"shop_name", value}};
    const JsonObject product{{"id", 100001},
                             {"name", value},
                             {"image_url", value},
                             {"price_info", JsonObject{{"price_range", value}}},
                             {"product_detail_h5_url", value},
                             {"price_bin", value},
                             {"shop_list", JsonArray{shop}},
                             {"url_list", JsonArray{value}}};
    list(JsonArray{
        JsonObject{{"product_info", product}, {"video_list", JsonArray{with_id, with_ref}}}});
    const JsonObject ranked{{"video_ref", "rr"},
                            {"video_title", value},
                            {"video_cover", value},
                            {"author", value},
                            {"publish_time", moment}};
    rank(
        JsonArray{JsonObject{{"cell_info", JsonObject{{"video", JsonObject{{"video", ranked}}}}}}});
    look_up("r", 700002, nullptr, value);
  }

  void capture_good() {
    capture_all("t", "2025-03-03 11:06:40");
    pool_add(db, "100001");
    capture_all("t", "2025-03-03 11:06:40");
  }

  Json stored() {
    return JsonArray{select("SELECT * FROM products"), select("SELECT * FROM videos"),
                     select("SELECT * FROM pool_videos"), select("SELECT * FROM video_refs"),
                     select("SELECT * FROM fp_ledger")};
  }
};

TEST_F(EveryText, OnlyAValueOfTheFieldsKindReplacesTheStoredOne) {
  capture_good();
  const Json before = stored();
  ASSERT_EQ(select("SELECT COUNT(*) FROM pool_videos WHERE title='t' AND play_url='t'"),
            "[[2]]"_json);
  const Json odd = R"([{"url": "https://images.invalid/x.jpeg"}, ["https://images.invalid/x.jpeg"],
                       true, {"url_list": ["https://images.invalid/x.jpeg"]}, [[]]])"_json;
  for (const Json& value : odd.items()) {
    capture_all(value, value);
    EXPECT_EQ(stored(), before) << value;
  }

  // Nor is such a value stored for a new product, shown as new, or fetched.
  while (images.take()) continue;
  EXPECT_EQ(list(R"([{"product_info": {"id": 100009, "name": ["杯"], "image_url": {"url": "i"},
                                       "cover": "c"}}])"_json)["newProducts"],
            R"([{"productId": "100009", "title": "", "price": "", "image": ""}])"_json);
  EXPECT_FALSE(images.take());
  EXPECT_EQ(ingest_entity_ref(db, {{"reqBody", R"({"ref": ["r"]})"}})["error"],
            "请求体缺 ref（钩子未捕获请求体）");

  capture_all(12, 1741000000);
  EXPECT_EQ(select("SELECT title, image_url, price_range FROM products WHERE product_id='100001'"),
            R"([["12", "12", "12"]])"_json);
}

TEST_F(EveryText, ATextThatShowsNothingIsEmpty) {
  capture_good();
  const Json before = stored();
  const Json invisible = R"(["\u0000", "\u200b", " \u3000\u00a0\t\n", "\ufeff\u2060\u00ad",
                             "\u200e\u202e", "\u3164", "\u2800", "\u000b\u001f\u007f\u0085"])"_json;
  for (const Json& value : invisible.items()) {
    capture_all(value, value);
    EXPECT_EQ(stored(), before) << value;
  }

  using namespace std::literals;
  capture_all("\u0000折叠\u0007收纳箱\t加厚\r\n大号\u009f"sv, "2025-03-03\u0000 11:06:40"sv);
  EXPECT_EQ(select("SELECT DISTINCT title FROM video_refs UNION SELECT title FROM products "
                   "UNION SELECT published_at FROM videos"),
            R"([["2025-03-03 11:06:40"], ["折叠收纳箱\t加厚\n大号"]])"_json);
}

// Seconds, milliseconds and their texts are one time, with one fingerprint.
TEST_F(EveryText, ATimeIsATimeInAnyFormThePageUses) {
  const Json times = R"([1741000000, "1741000000", " 1741000000 ", 1741000000000,
                         "1741000000000", 1741000000999, 1741000000.0, 1741000000000.0])"_json;
  capture_all("t", 1741000000);
  const std::string moment = format_time(1741000000);
  const std::string fp = video_fp("t", "t", moment, "t");
  const std::string times_and_fps =
      "SELECT published_at, fp FROM video_refs UNION SELECT published_at, fp FROM fp_ledger "
      "UNION SELECT published_at, '' FROM videos";
  const Json expected = Json(JsonArray{JsonArray{moment, ""}, JsonArray{moment, fp}});
  for (const Json& value : times.items()) {
    capture_all("t", value);
    EXPECT_EQ(select(times_and_fps), expected) << value;
  }
  const Json not_times = R"([5, "123", 1000000000, "1000000000", -1741000000, 17410000000000000,
                             "17410000000000000", 174100000000000000000000, {"ts": 1741000000},
                             [1741000000], true, "\u200b"])"_json;
  for (const Json& value : not_times.items()) {
    capture_all("t", value);
    EXPECT_EQ(select(times_and_fps), expected) << value;
  }
}

TEST_F(Ingestion, ALookupThatLeavesOutTheAddressKeepsIt) {
  list_ref("r", "t");
  list_ref("twin", "t");
  look_up("r", 700001, "play");
  const auto addresses = [&] { return select("SELECT video_id, play_url FROM video_refs"); };
  const JsonObject without{{"reqBody", R"({"ref": "r"})"},
                           {"body", R"({"entity": {"video": {"video_id": 700001}}})"_json}};
  ingest_entity_ref(db, without);
  look_up("r", 700001, "");
  look_up("r", 700001, nullptr, " \u200b");
  EXPECT_EQ(addresses(), R"([["700001", "play"], ["700001", "play"]])"_json);
  look_up("r", 700001, "new");
  EXPECT_EQ(addresses(), R"([["700001", "new"], ["700001", "play"]])"_json);
  // The address of one video is never kept for another.
  look_up("r", 700009, "");
  EXPECT_EQ(addresses(), R"([["700009", ""], ["700001", "play"]])"_json);
}

TEST_F(Ingestion, AShopIsOneShop) {
  // Each capture in turn, and the shop stored after it.
  const Json steps = R"([
      [[{"shop_id": 100200300, "shop_name": "示例家居店"}], "100200300", "示例家居店"],
      [[{"shop_id": "999999999", "shop_name": ""}], "999999999", ""],
      [[{"shop_id": "", "shop_name": "示例家居店"}], "999999999", ""],
      [[{"shop_name": "示例家居店"}], "999999999", ""],
      [[{"shop_id": "999999999", "shop_name": "新店"}], "999999999", "新店"],
      [[{"shop_id": "999999999", "shop_name": "\u200b"}], "999999999", "新店"],
      [[{"shop_id": 999999999}], "999999999", "新店"],
      [[{"shop_id": "100200300"}], "100200300", ""],
      [[{"id": 100200301, "shop_name": ["店"]}], "100200301", ""]])"_json;
  for (const Json& step : steps.items()) {
    const JsonArray& s = step.items();
    list(JsonArray{JsonObject{{"product_info", JsonObject{{"id", 100001}, {"shop_list", s[0]}}}}});
    EXPECT_EQ(select("SELECT shop_id, shop_name FROM products"),
              Json(JsonArray{Json(JsonArray{s[1], s[2]})}))
        << s[0];
  }
  // A product known by a shop name alone still learns it, and keeps it when the id first shows.
  list(R"([{"product_info": {"id": 100002, "shop_list": [{"shop_name": "无号店"}]}},
           {"product_info": {"id": 100003}}, {"product_info": {"id": 100003, "shop_list": [{"shop_name": "后来"}]}}])"_json);
  EXPECT_EQ(select("SELECT shop_id, shop_name FROM products WHERE product_id!='100001'"),
            R"([["", "无号店"], ["", "后来"]])"_json);
  list(R"([{"product_shop_id": "100200300", "product_info": {"id": 100002}},
           {"product_info": {"id": 100003, "shop_list": [{"shop_id": 100200301, "shop_name": ""}]}}])"_json);
  EXPECT_EQ(select("SELECT shop_id, shop_name FROM products WHERE product_id!='100001'"),
            R"([["100200300", "无号店"], ["100200301", "后来"]])"_json);
}

TEST_F(Ingestion, ALookupResolvesTheReferenceItsTwinsAndThePool) {
  const std::string ref = "0123456789abcdef-long";
  list_ref(ref, "t");
  list_ref("twin", "t");
  list_ref("other", "u");
  pool_add(db, "100001");
  EXPECT_EQ(Json(look_up(ref, 700001)),
            R"({"ok": true, "ref": "0123456789abcdef", "videoId": "700001", "videosAdded": 1,
                "poolAdded": true, "productId": "100001", "remaining": 9})"_json);
  EXPECT_EQ(look_up(ref, 700001)["poolAdded"], false);
  EXPECT_EQ(select("SELECT video_id, title, play_url FROM pool_videos"),
            R"([["700001", "t", "play"]])"_json);

  // Neither an answer without a video nor another listing takes the result away.
  EXPECT_EQ(look_up(ref, Json(), "")["videoId"], "");
  list_ref(ref, "t");
  EXPECT_EQ(select("SELECT video_id, play_url FROM video_refs ORDER BY rowid"),
            R"([["700001", "play"], ["700001", "play"], ["", ""]])"_json);
  EXPECT_EQ(select("SELECT video_id, source, pushed FROM fp_ledger WHERE title='t'"),
            R"([["700001", "exchange", 0]])"_json);

  EXPECT_EQ(look_up("never listed", 700002)["videosAdded"], 0);
  for (const char* request : {"", "not JSON", "{}", "[1]", "{\"ref\": 1", "page=1"}) {
    EXPECT_EQ(ingest_entity_ref(db, {{"reqBody", request}})["error"],
              "请求体缺 ref（钩子未捕获请求体）")
        << request;
  }

  // The page may send its request as a form, or as JSON text inside JSON text.
  list_ref("sent as a form", "form");
  list_ref("sent twice encoded", "twice");
  const JsonObject body{{"entity", JsonObject{{"video", JsonObject{{"video_id", 700003}}}}}};
  for (const char* request :
       {"ref=sent%20as%20a%20form&page=1", R"("{\"ref\": \"sent twice encoded\"}")"}) {
    EXPECT_EQ(ingest_entity_ref(db, {{"reqBody", request}, {"body", body}})["videoId"], "700003")
        << request;
  }
}

// The listing may come late: the page looked the reference up while the hub was down, or its
// listing was lost. The video then joins the product all the same.
TEST_F(Ingestion, ALookupBeforeItsListingStillBringsItsVideo) {
  const JsonObject ranked{{"video_ref", "r"},
                          {"video_title", "t"},
                          {"video_cover", "//h/c"},
                          {"author", "a"},
                          {"publish_time", "昨天"}};
  const JsonObject ranking_row{
      {"cell_info",
       JsonObject{{"video", JsonObject{{"video", ranked}}},
                  {"product_list", R"({"product_list": [{"product_id": 100001}]})"_json}}}};
  const PoolFolders folders{root.path()};
  for (const bool pooled_first : {false, true}) {
    for (const bool by_ranking : {false, true}) {
      const std::string shown =
          fmt::format("pooled first {}, by ranking {}", pooled_first, by_ranking);
      test::run_sql(db,
                    "DELETE FROM pool_videos; DELETE FROM videos; DELETE FROM video_refs; "
                    "DELETE FROM products");
      list(R"([{"product_info": {"id": 100001}, "videos": [{"video_id": 700009}]}])"_json);
      if (pooled_first) pool_add_full(db, folders, "100001");
      EXPECT_EQ(look_up("r", 700001)["productId"], "") << shown;

      if (by_ranking) {
        rank(JsonArray{ranking_row});
      } else {
        list_ref("r", "t");
      }
      if (!pooled_first) pool_add_full(db, folders, "100001");
      EXPECT_EQ(select("SELECT video_id, product_id, title, play_url FROM videos ORDER BY 1"),
                R"([["700001", "100001", "t", "play"], ["700009", "100001", "", ""]])"_json)
          << shown;
      EXPECT_EQ(select("SELECT video_id, title, play_url FROM pool_videos ORDER BY 1"),
                R"([["700001", "t", "play"], ["700009", "", ""]])"_json)
          << shown;
      EXPECT_THAT(pending(), IsEmpty()) << shown;
    }
  }

  // A binned video stays out of the pool, and a product that the hub does not know gets none.
  video_delete(db, "100001", "700001");
  list_ref("r", "t");
  EXPECT_EQ(select("SELECT video_id FROM pool_videos"), R"([["700009"]])"_json);
  look_up("unknown product", 700002);
  JsonObject elsewhere = ranked;
  elsewhere.set("video_ref", "unknown product");
  rank(JsonArray{JsonObject{
      {"cell_info",
       JsonObject{{"video", JsonObject{{"video", elsewhere}}},
                  {"product_list", R"({"product_list": [{"product_id": 100002}]})"_json}}}}});
  EXPECT_EQ(select("SELECT 1 FROM videos WHERE video_id='700002'"), "[]"_json);
}

// A ranking's row that gives reference "r" product 100001.
const JsonObject RANKED_R{
    {"cell_info",
     JsonObject{{"video", JsonObject{{"video", R"({"video_ref": "r", "video_title": "t",
                    "video_cover": "//h/c", "author": "a", "publish_time": "昨天"})"_json}}},
                {"product_list", R"({"product_list": [{"product_id": 100001}]})"_json}}}};

// Only the ranking names the reference, and the product comes after it, listing other videos.
TEST_F(Ingestion, ALookupBeforeItsProductStillBringsItsVideo) {
  const JsonObject& ranking_row = RANKED_R;
  const PoolFolders folders{root.path()};
  for (const bool ranked_first : {true, false}) {
    for (const bool binned : {false, true}) {
      const std::string shown = fmt::format("ranked first {}, binned {}", ranked_first, binned);
      test::run_sql(db,
                    "DELETE FROM pool_videos; DELETE FROM videos; DELETE FROM video_refs; "
                    "DELETE FROM products; DELETE FROM fp_ledger; DELETE FROM deleted_videos");
      if (binned) {
        test::run_sql(db,
                      "INSERT INTO deleted_videos(video_id, deleted_at) VALUES ('700003', 'x')");
      }
      if (ranked_first) rank(JsonArray{ranking_row});
      const JsonObject looked_up = look_up("r", 700003);
      EXPECT_EQ(looked_up["videosAdded"], 0) << shown;
      EXPECT_EQ(looked_up["productId"], ranked_first ? "100001" : "") << shown;
      if (!ranked_first) rank(JsonArray{ranking_row});

      EXPECT_EQ(list(R"([{"product_info": {"id": 100001},
                          "videos": [{"video_id": 700001}, {"video_id": 700002}]}])"_json)
                    ["videosAdded"],
                3)
          << shown;
      pool_add_full(db, folders, "100001");
      EXPECT_EQ(select("SELECT video_id, product_id, title, play_url FROM videos ORDER BY 1"),
                R"([["700001", "100001", "", ""], ["700002", "100001", "", ""],
                    ["700003", "100001", "t", "play"]])"_json)
          << shown;
      EXPECT_EQ(select("SELECT video_id FROM pool_videos ORDER BY 1"),
                binned ? R"([["700001"], ["700002"]])"_json
                       : R"([["700001"], ["700002"], ["700003"]])"_json)
          << shown;
      EXPECT_EQ(select("SELECT video_id, source, pushed FROM fp_ledger"),
                R"([["700003", "exchange", 0]])"_json)
          << shown;
      EXPECT_THAT(pending(), IsEmpty()) << shown;
    }
  }
}

// The product that only the ranking named arrives after the lookup in other ways: in a list that
// names the reference too, through a teammate's push, or while the video is pooled under another
// product, where it stays. The video joins it once.
TEST_F(Ingestion, ALookedUpVideoJoinsItsProductOnceHoweverTheProductArrives) {
  const PoolFolders folders{root.path()};
  const auto push = [&] {
    const JsonObject payload{{"product", JsonObject{{"product_id", "100001"}}},
                             {"videos", JsonArray{JsonObject{{"video_id", "700001"}}}}};
    return pool_receive_push(db, images, folders, payload, {.source_ip = "10.0.0.7"}).videos;
  };
  const auto listed = [&] {
    return list(R"([{"product_info": {"id": 100001}, "videos": [{"video_id": 700001}]}])"_json)
        ["videosAdded"]
            .as_int();
  };
  const struct {
    const char* arrival;
    bool pooled_elsewhere;
    std::function<int64_t()> arrive;  // how many videos it says were added
    Json videos;
    Json pool;
  } cases[] = {
      {"a list that names the reference", false,
       [&] { return list_ref("r", "t")["videosAdded"].as_int(); }, R"([["700003", "100001"]])"_json,
       "[]"_json},
      {"a teammate's push", false, push, R"([["700001", "100001"], ["700003", "100001"]])"_json,
       R"([["700001", "100001"], ["700003", "100001"]])"_json},
      {"a list, the video pooled elsewhere", true, listed,
       R"([["700001", "100001"], ["700003", "100002"]])"_json, R"([["700003", "100002"]])"_json},
  };
  for (const auto& given : cases) {
    test::run_sql(db,
                  "DELETE FROM pool_videos; DELETE FROM videos; DELETE FROM video_refs; "
                  "DELETE FROM products");
    if (given.pooled_elsewhere) {
      list(R"([{"product_info": {"id": 100002}, "videos": [{"video_id": 700003}]}])"_json);
      pool_add_full(db, folders, "100002");
    }
    rank(JsonArray{RANKED_R});
    look_up("r", 700003);
    EXPECT_EQ(given.arrive(), 1) << given.arrival;
    EXPECT_EQ(select("SELECT video_id, product_id FROM videos ORDER BY 1"), given.videos)
        << given.arrival;
    EXPECT_EQ(select("SELECT video_id, product_id FROM pool_videos ORDER BY 1"), given.pool)
        << given.arrival;
  }
}

// What the lookup found is learnt once the listing gives the video's fingerprint, so that its twin
// in another window costs no second lookup.
TEST_F(Ingestion, ALookupBeforeItsListingTeachesTheLedgerToo) {
  look_up("early", 700001);
  EXPECT_EQ(list_ref("early", "t")["videosAdded"], 1);
  list_ref("twin", "t");
  EXPECT_THAT(pending(), IsEmpty());
  EXPECT_EQ(select("SELECT video_id, source, pushed FROM fp_ledger"),
            R"([["700001", "exchange", 0]])"_json);

  time.advance(1);  // listed again, it is not learnt again
  EXPECT_EQ(list_ref("early", "t")["refsPending"], 0);
  EXPECT_EQ(select("SELECT pushed FROM fp_ledger"), R"([[0]])"_json);
  test::run_sql(db, "UPDATE fp_ledger SET pushed=1");
  list_ref("early", "t");
  EXPECT_EQ(select("SELECT pushed FROM fp_ledger"), R"([[1]])"_json);
}

TEST_F(Ingestion, OnlyReferencesThatTheLedgerCannotPlaceStayPending) {
  list_ref("looked up", "known");
  look_up("looked up", 700001);
  list_ref("same video", "known");
  list_ref("new cover", "known", "//h/other");
  list_ref("older twin", "t");
  list_ref("newer twin", "t");
  list_ref("incomplete", "");
  list_ref("in two halves", "h", "");
  list_ref("in two halves", "");

  EXPECT_THAT(pending(), ElementsAre("in two halves", "newer twin"));
  EXPECT_EQ(select("SELECT video_ref FROM video_refs WHERE video_id='700001' ORDER BY 1"),
            R"([["looked up"], ["new cover"]])"_json);
  EXPECT_EQ(select("SELECT source FROM fp_ledger JOIN video_refs r USING (fp) WHERE r.title='h'"),
            R"([["listen"]])"_json);
  EXPECT_THAT(pending_refs_by_product(db, "100001", "1|a|c"), IsEmpty());

  for (int i = 0; i < 11; ++i) list_ref(std::to_string(i), std::to_string(i));
  EXPECT_THAT(pending(), ElementsAre("10", "9", "8", "7", "6", "5", "4", "3", "2", "1"));
}

TEST_F(Ingestion, WhatTheListingResolvedStaysWhenItFailsLater) {
  test::run_sql(db, R"(
      INSERT INTO video_refs(video_ref, product_id, win, title, author, published_at, cover,
                             created_at, updated_at)
      VALUES ('r1', '1', 'w', 'A', 'a', 't', '//c', '3', ''), ('r2', '1', 'w', 'B', 'a', 't', '//c', '2', ''),
             ('r3', '1', 'w', 'C', 'a', 't', '//c', '1', '');
      INSERT INTO fp_ledger(fp, video_id, title, author, published_at, created_at, updated_at)
      VALUES ('x1', '701', 'A', 'a', 't', '', ''), ('x2', '702', 'B', 'a', 't', '', '');
      CREATE TRIGGER failing BEFORE UPDATE OF video_id ON video_refs WHEN NEW.video_ref='r2'
      BEGIN SELECT RAISE(ABORT, 'full'); END)");
  EXPECT_THAT(test::failure_of([&] { pending_refs_by_product(db, "1", "w"); }), HasSubstr("full"));
  EXPECT_EQ(select("SELECT video_ref, video_id, fp!='' FROM video_refs ORDER BY 1"),
            R"([["r1", "701", 1], ["r2", "", 1], ["r3", "", 1]])"_json);
}

TEST_F(Ingestion, TheLedgerUploadsEachExchangeOnceAndNothingFromTheCloud) {
  for (const char* name : {"b", "a", "c"}) {
    list_ref(name, name);
    look_up(name, 700001);
    time.advance(1);
  }
  list_ref("d1", "d");
  list_ref("d2", "d");
  const auto fp = [](const char* title) { return video_fp(title, "a", "昨天", "c"); };
  EXPECT_EQ(fp_apply_cloud_hits(db, {{fp("d"), " 700004 "},
                                     {fp("c"), 700003},
                                     {fp("a"), "no id"},
                                     {"unlisted", 700005},
                                     {"", 700006}}),
            2);
  EXPECT_EQ(select("SELECT title, video_id FROM fp_ledger WHERE source='cloud' ORDER BY 1"),
            R"([["c", "700003"], ["d", "700004"]])"_json);
  EXPECT_EQ(select("SELECT DISTINCT video_id FROM video_refs WHERE title='d'"),
            R"([["700004"]])"_json);

  const JsonArray first = fp_ledger_pop(db, 1);
  EXPECT_EQ(dump_json(first), R"([{"fp": ")" + fp("b") +
                                  R"(", "videoId": "700001", "title": "b", )"
                                  R"("author": "a", "publishedAt": "昨天", "coverToken": "c"}])");
  EXPECT_EQ(fp_ledger_pop(db).size(), 1);
  EXPECT_THAT(fp_ledger_pop(db), IsEmpty());
  fp_ledger_requeue(db, {fp("b"), "", "unlisted"});
  EXPECT_EQ(fp_ledger_pop(db), first);
}

TEST_F(Ingestion, TheCategoryTreeIsFlattenedAndStoredOnce) {
  const Json tree = R"({"list": [
      {"cate_id": 1, "cate_name": " 家 ", "sub_list": [
         {"id": 0, "name": "no id", "children": [[{"category_id": 2, "name": "b"}]]}]},
      {"id": 1, "name": "repeat", "children": {"id": 3, "name": "no list"}}]})"_json;
  EXPECT_EQ(ingest_categories(db, tree)["categoriesAdded"], 2);
  EXPECT_EQ(ingest_categories(db, tree)["categoriesAdded"], 0);
  EXPECT_EQ(select("SELECT cate_id, parent_id, name, level FROM categories ORDER BY 1"),
            R"([["1", "", " 家 ", 1], ["2", "1", "b", 3]])"_json);

  Json chain;
  for (int id = 100; id < 112; ++id) {
    chain = JsonObject{{"id", id}, {"name", "n"}, {"children", JsonArray{chain}}};
  }
  EXPECT_EQ(ingest_categories(db, chain)["categoriesAdded"], 9);
}

}  // namespace
}  // namespace tesmar::store
