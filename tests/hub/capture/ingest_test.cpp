#include <span>

#include "base/digest.h"
#include "base/gzip.h"
#include "base/text.h"
#include "support/checkout.h"
#include "support/python.h"
#include "support/watched_hub.h"

namespace tesmar::hub {
namespace {

constexpr const char* PRODUCTS = "/compass_api/shop/product/product_rank/video_bring_good";
constexpr const char* CATEGORIES = "/compass_api/config_center/category/cate_list";
constexpr const char* LOOKUP = "/compass_api/shop/common/market/entity_by_ref";

struct Captures : testing::Test, test::WatchedHub {
  Json ingest(const std::string& url, const Json& body, JsonObject more = {}) {
    more.update({{"url", url}, {"body", body}});
    return post("/ingest", more);
  }

  std::vector<std::string> archived(const std::string& day = "20250310") {
    const std::string lines = gunzip(read_file(root / ("logs/raw/raw-" + day + ".jsonl.gz")));
    return split(trim(lines), "\n");
  }

  void write_endpoints(const char* table) {
    const fs::path file = root.write("config/endpoints.json", table);
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::hours(++edits));
  }

  int edits = 0;
};

TEST(BodyHash, IsPythons) {
  std::vector<std::string> documents{"{}",
                                     R"({"b": [1.0, 1e20], "😀": 1, "\uffff": 2, "a": "é\n"})"};
  for (const Json& line : test::outside_vectors("json_parsing.jsonl")) {
    if (!line["name"].as_text().starts_with("y_")) continue;
    documents.push_back(test::from_base64(line["base64"].as_text()));
  }
  test::expect_as_python(
      "hashlib.sha256(json.dumps(v, sort_keys=True, ensure_ascii=False).encode()).hexdigest()[:16]",
      documents, body_hash);
}

TEST_F(Captures, EachCaptureTakesOneRoad) {
  EXPECT_EQ(dump_json(ingest(to_upper(CATEGORIES), JsonObject(), {{"source", "Shop"}})),
            R"({"ok": true, "categoriesAdded": 0, "known": true, "hash": "44136fa355b3678a"})");
  EXPECT_THAT(told(), IsEmpty());

  EXPECT_EQ(ingest(CATEGORIES, JsonObject(), {{"source", "shop"}}),
            R"({"ok": true, "rows": 0, "added": 0, "videos": 0, "kind": "compass"})"_json);
  ingest("https://Qianchuan.jinritemai.com/a?token=1", JsonObject(), {{"source", "shop"}});
  EXPECT_EQ(select("SELECT source, body_hash FROM qc_listen_log ORDER BY id"),
            R"([["compass", "44136fa355b3678a"], ["ad", "44136fa355b3678a"]])"_json);

  const Json videos = R"([{"video_id": "7", "video_title": "片"}])"_json;
  EXPECT_EQ(ingest("https://compass.jinritemai.com/else?product_id=9", videos),
            Json(JsonObject{{"ok", true}, {"known", false}, {"hash", body_hash(videos)}}));
  EXPECT_EQ(select("SELECT video_id, product_id FROM qc_listen_videos"), R"([["7", "9"]])"_json);
  EXPECT_EQ(select("SELECT endpoint FROM ingest_log"), R"([["unknown"]])"_json);
  EXPECT_THAT(log(), HasSubstr("shop[ad]: rows=0 added=0 https://Qianchuan.jinritemai.com/a\n"));
  EXPECT_THAT(log(), HasSubstr("ingest compass videos: +1 https://compass.jinritemai.com/else\n"));
}

TEST_F(Captures, ALookupThatFillsThePoolIsPushed) {
  post("/ingest", *read_json_file(test::checkout_file("examples/capture.json")));
  post("/api/pool", JsonObject{{"productId", 3700000000000000001}});
  told();
  for (int i = 0; i < 2; ++i) {
    ingest(LOOKUP, R"({"entity": {"video": {"video_id": 700001}}})"_json,
           {{"reqBody", JsonObject{{"ref", "example-reference-1"}}}});
  }
  EXPECT_THAT(told(), ElementsAre("sync 3700000000000000001"));
  EXPECT_THAT(log(), HasSubstr("ingest video_bring_good: ok=True err= new=2 videos=2 refs=1\n"));
  EXPECT_THAT(log(),
              HasSubstr("entity_by_ref: ok=True err= vid=700001 rem=- ref=example-referenc\n"));
}

// The example capture with one value changed, found by a path of keys and positions.
Json changed(Json document, std::span<const Json> path, const Json& value) {
  if (path.empty()) return value;
  Json& part = path[0].is_int() ? document.as_array().at(path[0].as_int())
                                : *document.as_object().find(path[0].as_text());
  part = changed(std::move(part), path.subspan(1), value);
  return document;
}

// A page that sends nothing usable in a place leaves what the user sees as it was.
TEST_F(Captures, AValueThatShowsNothingUsableReplacesNothing) {
  const Json capture = *read_json_file(test::checkout_file("examples/capture.json"));
  const Json lookup = *read_json_file(test::checkout_file("examples/lookup.json"));
  const Json product = R"(["body", "data", "data_result", 0, "product_info"])"_json;
  const auto probe = [&](const Json& base, std::initializer_list<Json> place, const Json& value) {
    JsonArray path = base.items();
    path.insert(path.end(), place);
    post("/ingest", changed(capture, path, value));
  };
  post("/ingest", capture);
  post("/api/pool", JsonObject{{"productId", 3700000000000000001}});
  post("/ingest", lookup);
  post("/ingest", capture);  // now that the product is pooled, its videos join the pool
  const auto seen = [&] {
    return JsonArray{get("/api/pool/list"),
                     post("/api/pool/videos", JsonObject{{"productId", "3700000000000000001"}}),
                     select("SELECT * FROM video_refs"), select("SELECT * FROM fp_ledger")};
  };
  const JsonArray before = seen();
  ASSERT_THAT(dump_json(before), HasSubstr("折叠收纳箱 加厚大号"));

  const Json video = R"(["body", "data", "data_result", 0, "video_list", 0])"_json;
  const Json reference = R"(["body", "data", "data_result", 0, "video_list", 2])"_json;
  const Json odd = R"([{"url": "https://images.invalid/x.jpeg"}, ["https://images.invalid/x.jpeg"],
                       true, "\u0000", "\u200b", " \u3000\u00a0\ufeff\t", {"ts": 1741000000},
                       [1741000000]])"_json;
  for (const Json& value : odd.items()) {
    for (const char* key : {"name", "image_url", "product_detail_h5_url"})
      probe(product, {key}, value);
    probe(product, {"price_info", "price_range"}, value);
    for (const Json& listed : {video, reference}) {
      for (const char* key : {"video_name", "video_img", "publish_time"})
        probe(listed, {key}, value);
      probe(listed, {"author_info", "author_nick_name"}, value);
    }
    EXPECT_EQ(seen(), before) << value;
  }
  const Json times = R"(["1741200000", 1741200000000, " 1741200000000", 5, "123", 1000000000,
                         -1741200000, 17412000000000000])"_json;
  for (const Json& moment : times.items()) {
    probe(reference, {"publish_time"}, moment);
    EXPECT_EQ(seen(), before) << moment;
  }

  // A lookup that leaves the address out keeps it.
  post("/ingest", changed(lookup, R"(["body", "entity", "video"])"_json.items(),
                          R"({"video_id": "7400000000000000003"})"_json));
  EXPECT_EQ(seen(), before);

  // One shop: a new id brings its own name, blank or not; a blank id changes neither.
  const Json shop = R"(["body", "data", "data_result", 0, "product_info", "shop_list", 0])"_json;
  const auto shop_of = [&] { return select("SELECT shop_id, shop_name FROM products LIMIT 1"); };
  probe(shop, {}, R"({"shop_id": "999999999", "shop_name": ""})"_json);
  EXPECT_EQ(shop_of(), R"([["999999999", ""]])"_json);
  probe(shop, {}, R"({"shop_id": "", "shop_name": "示例家居店"})"_json);
  EXPECT_EQ(shop_of(), R"([["999999999", ""]])"_json);

  // Good values still replace.
  const Json good =
      changed(capture, R"(["body", "data", "data_result", 0])"_json.items(),
              R"({"product_info": {"id": "3700000000000000001", "name": "折叠收纳箱 特大号",
                                           "image_url": "https://images.invalid/box2.jpeg"},
                          "video_list": [{"video_id": "7400000000000000001",
                                          "video_name": "三秒折好"}]})"_json);
  post("/ingest", good);
  EXPECT_THAT(dump_json(seen()), testing::AllOf(HasSubstr("折叠收纳箱 特大号"),
                                                HasSubstr("box2.jpeg"), HasSubstr("三秒折好\"")));
}

TEST_F(Captures, AMalformedCaptureIsStillArchived) {
  EXPECT_EQ(ingest("", 1)["error"], "缺少 url 或 body");
  EXPECT_EQ(ingest(PRODUCTS, Json())["error"], "缺少 url 或 body");
  EXPECT_EQ(api().post("/ingest", "[1]"_json).status, 500);

  EXPECT_THAT(ingest(PRODUCTS, "[1]"_json)["error"].as_text(), StartsWith("TypeError"));
  const Json refused = ingest(PRODUCTS, R"({"msg": "请登录"})"_json, {{"pkgAt", 1}, {"shopId", 7}});
  EXPECT_EQ(refused["error"], "响应无 data_result");
  EXPECT_EQ(refused["known"], true);
  EXPECT_EQ(read_file(root / "logs/sample-fail-video_bring_good-120000.json"),
            "{\n \"error\": \"响应无 data_result\",\n \"body\": {\n  \"msg\": \"请登录\"\n }\n}");
  EXPECT_THAT(archived(),
              ElementsAre(HasSubstr(R"("body":[1])"),
                          fmt::format(R"({{"ts":"2025-03-10 12:00:00","source":"","shopId":"7",)"
                                      R"("endpoint":"video_bring_good","hash":"{}","url":"{}",)"
                                      R"("body":{{"msg":"请登录"}},"reqBody":null,"pkgFrom":null,)"
                                      R"("pkgTo":null,"pagePath":null}})",
                                      refused["hash"].as_text(), PRODUCTS)));
}

TEST_F(Captures, RacingCapturesAreArchivedWholeAndAFailingArchiveLosesNone) {
  Tasks hooks;
  for (int i = 0; i < 8; ++i) hooks.once([&, i] { ingest("/x", std::string(50'000, 'a' + i)); });
  hooks.join();
  const std::vector<std::string> lines = archived();
  EXPECT_EQ(lines.size(), 8);
  for (const std::string& line : lines) EXPECT_EQ(parse_json(line)["endpoint"], "unknown");

  time.advance(SECONDS_PER_DAY);
  make_folders(root / "logs/raw/raw-20250311.jsonl.gz");
  EXPECT_EQ(ingest(CATEGORIES, R"({"id": 1, "name": "a"})"_json)["categoriesAdded"], 1);
  EXPECT_THAT(log(), HasSubstr("旁听存档失败：OSError"));
}

TEST_F(Captures, ARecordThatAKillCutShortIsDroppedFromTheArchive) {
  const std::string first = gzip(random_hex(300'000) + '\n');
  const std::string second = gzip("second\n");
  const fs::path file = root / "logs/raw/raw-20250310.jsonl.gz";
  const auto mended = [&](const std::string& bytes) {
    root.write(file, bytes);
    Archive(hub.paths, time.clock(), hub.log).mend();
    return read_file(file);
  };
  for (size_t cut = 0; cut < second.size(); ++cut) {
    EXPECT_TRUE(mended(first + second.substr(0, cut)) == first) << cut;
  }
  EXPECT_TRUE(mended(first.substr(0, 100'000)).empty());
  // What follows damage of another kind can still be rescued by hand.
  EXPECT_EQ(mended(second + "damage" + second), second + "damage" + second);

  root.write(file, second + first.substr(0, 4096));
  ingest("/x", 1);
  EXPECT_THAT(archived(), ElementsAre("second", HasSubstr(R"("url":"/x")")));
}

TEST_F(Captures, TheEndpointFileCountsFromTheNextCapture) {
  const auto is_ranking = [&] { return ingest("/rank", JsonObject()).members().contains("win"); };
  EXPECT_FALSE(is_ranking());
  write_endpoints(
      "\xEF\xBB\xBF"
      R"({"video_rank_bring_good": "/rank", "cate_list": "/rank/c"})");
  EXPECT_TRUE(is_ranking());
  EXPECT_EQ(hub.endpoints.name_of("/rank/c"), "cate_list");  // it keeps its earlier place
  EXPECT_EQ(hub.endpoints.name_of(CATEGORIES), "");

  for (const char* invalid : {"{}", "[", R"({"video_rank_bring_good": "/rank", "x": "y"})"}) {
    write_endpoints(invalid);
    EXPECT_FALSE(is_ranking()) << invalid;
  }
  write_endpoints(R"({"video_rank_bring_good": "/rank"})");
  EXPECT_TRUE(is_ranking());
  remove_file(root / "config/endpoints.json");
  EXPECT_FALSE(is_ranking());
}

TEST_F(Captures, AnEditThatLeavesTheFileTimeAsItWasCountsToo) {
  const fs::path file = root.write("config/endpoints.json", R"({"cate_list": "/a"})");
  EXPECT_EQ(hub.endpoints.name_of("/a"), "cate_list");
  const fs::file_time_type same_tick = fs::last_write_time(file);
  root.write("config/endpoints.json", R"({"cate_list": "/b"})");
  fs::last_write_time(file, same_tick);
  EXPECT_EQ(hub.endpoints.name_of("/b"), "cate_list");
}

TEST_F(Captures, TimingSamplesAreRefusedWhenTheyAreNoList) {
  EXPECT_EQ(post("/api/lidobs", "[1]"_json)["error"], "samples 非数组");
  EXPECT_EQ(post("/api/lidobs", R"({"samples": [{"lid": 1, "wall": 2}]})"_json)["stored"], 1);
  EXPECT_EQ(get("/api/lidobs/stats")["total"], 1);
}

}  // namespace
}  // namespace tesmar::hub
