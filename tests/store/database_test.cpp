#include "store/expiry.h"
#include "store/pool_folders.h"
#include "store/schema.h"
#include "store/stats.h"
#include "support/test_store.h"

namespace tesmar::store {
namespace {

using namespace std::string_literals;
using test::run_sql;
using test::select;

struct Store : testing::Test, test::TestStore {};

// A file as a build at schema step `step` left it.
fs::path old_file(const test::TempDir& folder, int step, const char* script) {
  Connection sql(folder / "old.db");
  migrate(sql, step);
  sql.execute_script(script);
  return folder / "old.db";
}

TEST_F(Store, ANewFileHasTheWholeSchema) {
  EXPECT_EQ(version(db), 31);
  EXPECT_EQ(select(db, R"(SELECT type, COUNT(*) FROM sqlite_master
                          WHERE name NOT LIKE 'sqlite_%' GROUP BY type)"),
            R"([["index", 20], ["table", 30]])"_json);
}

TEST_F(Store, AStoredFileGainsTheLaterIndexesAndColumnsAndKeepsItsVersion) {
  run_sql(db, R"(DROP INDEX idx_lid_obs_wall; DROP INDEX idx_deleted_videos_product;
                 ALTER TABLE qc_daily DROP COLUMN aavid;
                 INSERT INTO qc_daily(kind, shop_id, stat_date, scope, scope_id, updated_at)
                 VALUES ('ad', 'S1', '2025-03-10', 'ad', '1', ''))");
  Database reopened(db.db_path());
  EXPECT_EQ(version(reopened), SCHEMA_VERSION);
  Database again(db.db_path());
  EXPECT_EQ(select(again, "SELECT scope_id, aavid FROM qc_daily"), R"([["1", ""]])"_json);
  const std::pair<const char*, const char*> plans[] = {
      {"SELECT rowid FROM lid_obs ORDER BY wall_ms LIMIT 5", "idx_lid_obs_wall"},
      {"SELECT video_id FROM deleted_videos WHERE product_id='1'", "idx_deleted_videos_product"}};
  for (const auto& [query, index] : plans) {
    EXPECT_THAT(dump_json(select(db, std::string("EXPLAIN QUERY PLAN ") + query)), HasSubstr(index))
        << query;
  }
}

TEST_F(Store, OldFilesKeepTheirDataThroughTheSteps) {
  Database old(old_file(root, 4, R"(
      INSERT INTO products(product_id, detail_url, price_range, price_bin, batch_date, created_at,
                           updated_at)
      VALUES ('1', '', '', '¥9', '', '', ''), ('2', 'kept', '¥5', '¥9', '', '', ''))"));
  EXPECT_EQ(
      select(old, "SELECT detail_url, price_range FROM products"),
      (JsonArray{JsonArray{std::string(DETAIL_URL_PREFIX) + "1", "¥9"}, JsonArray{"kept", "¥5"}}));
}

TEST_F(Store, BalancesAreRescaledExactlyOnce) {
  const fs::path file = old_file(root, 18, "INSERT INTO qc_shop_state VALUES ('a', 250, '')");
  const Database first(file);
  Database second(file);
  EXPECT_EQ(select(second, "SELECT balance FROM qc_shop_state"), "[[2.5]]"_json);
}

TEST_F(Store, AStepThatFailsHalfWayLeavesNothingBehind) {
  const fs::path file = old_file(root, 3, "ALTER TABLE products ADD COLUMN price_bin");
  EXPECT_THAT(test::failure_of([&] { Database{file}; }), HasSubstr("duplicate column"));
  Connection(file).execute("ALTER TABLE products DROP COLUMN price_bin");
  Database mended(file);
  EXPECT_EQ(version(mended), 31);
}

TEST_F(Store, ANewerFileIsLeftAloneAndOneWithoutAVersionIsRefused) {
  run_sql(db, "UPDATE schema_version SET version=40");
  Database newer(db.db_path());
  EXPECT_EQ(version(newer), 40);
  run_sql(db, "DELETE FROM schema_version");
  EXPECT_THAT(test::failure_of([&] { Database{db.db_path()}; }), HasSubstr("holds no version"));
}

TEST_F(Store, AFailedCallStoresNothing) {
  EXPECT_THAT(test::failure_of([&] {
                run_sql(db, R"(INSERT INTO ignore_list VALUES ('1', '', '');
                               INSERT INTO videos(video_id, product_id, batch_date, added_at)
                               VALUES ('v', 'unknown', '', ''))");
              }),
              HasSubstr("FOREIGN KEY"));
  EXPECT_EQ(select(db, "SELECT * FROM ignore_list"), "[]"_json);
}

constexpr const char* AGED_ROWS = R"(
    INSERT INTO products(product_id, status, batch_date, created_at, updated_at) VALUES
      ('today', 'staging', '2025-03-10', '', ''), ('edge', 'staging', '2025-03-03', '', ''),
      ('old', 'staging', '2025-03-02', '', ''), ('pooled', 'pooled', '2024-01-01', '', ''),
      ('pending', 'pending', '2024-01-01', '', '');
    INSERT INTO videos(video_id, product_id, batch_date, added_at) VALUES
      ('of edge', 'edge', '2025-03-03', ''), ('of old', 'old', '2025-03-10', ''),
      ('of pooled', 'pooled', '2024-01-01', ''), ('of pending', 'pending', '2024-01-01', '');
    INSERT INTO ingest_log(endpoint, body_hash, created_at) VALUES
      ('', '', '2025-03-03 12:00:00'), ('', '', '2025-03-03 11:59:59');
    INSERT INTO ignore_list VALUES ('gone', '', ''))";

TEST_F(Store, StatisticsCountTodayApart) {
  run_sql(db, AGED_ROWS);
  EXPECT_EQ(dump_json(stats(db)),
            R"({"todayProducts": 1, "todayVideos": 1, "todayCategories": 0, "staging": 1, )"
            R"("pending": 1, "pooled": 1, "paused": 0, "ignored": 1, "schemaVersion": 31, )"
            R"("date": "2025-03-10"})");
}

TEST_F(Store, ExpiryTakesOnlyWhatTheUserHasNotKept) {
  run_sql(db, AGED_ROWS);
  EXPECT_EQ(Json(cleanup_expired(db)),
            R"({"videos": 1, "products": 1, "categories": 0, "ingest_log": 1, "qc_daily": 0,
                "qc_listen_videos": 0, "qc_listen_log": 0})"_json);
  EXPECT_EQ(select(db, "SELECT video_id FROM videos ORDER BY 1"),
            R"([["of edge"], ["of pooled"]])"_json);
}

TEST_F(Store, ExpiryKeepsTheVideosOfAProductWithPoolVideos) {
  run_sql(db, R"(
      INSERT INTO products(product_id, status, batch_date, created_at, updated_at) VALUES
        ('paused', 'paused', '2024-01-01', '', ''), ('ignored', 'ignored', '2024-01-01', '', '');
      INSERT INTO videos(video_id, product_id, batch_date, added_at) VALUES
        ('pooled', 'paused', '2024-01-01', ''), ('captured', 'paused', '2024-01-01', ''),
        ('of ignored', 'ignored', '2024-01-01', '');
      INSERT INTO pool_videos(video_id, product_id, added_at) VALUES ('pooled', 'paused', ''))");
  EXPECT_EQ(cleanup_expired(db)["videos"], 1);
  EXPECT_EQ(select(db, "SELECT video_id FROM videos ORDER BY 1"),
            R"([["captured"], ["pooled"]])"_json);
}

TEST(PoolFolders, NamesFollowOneRuleAndStayInsideTheRoot) {
  EXPECT_EQ(pool_folder_name("3512", " a/b:c*d "), "abcd_3512");
  EXPECT_EQ(pool_folder_name("3512", "一二三四五六七八九十?一二三四五六七"),
            "一二三四五六七八九十一二三四五_3512");
  EXPECT_EQ(pool_folder_name("3512", "?? "), "3512_3512");
  for (const std::string& id : {"../x"s, "a\\b"s, "C:"s, "1\0"s})
    EXPECT_FALSE(pool_folder_name(id, "t"));
}

TEST(PoolFolders, TheRootFollowsTheSetting) {
  const test::TempDir root;
  const PoolFolders folders(root.path());
  for (const char* unusable : {"{", R"({"kavri": "x"})", R"({"kavri": {"downloadsRoot": " "}})"}) {
    root.write("config/tesmar.json", unusable);
    EXPECT_EQ(folders.pool_root(), root / "pools") << unusable;
  }
  root.write("config/tesmar.json", "\xEF\xBB\xBF{\"kavri\": {\"downloadsRoot\": \" " +
                                       (root / "elsewhere").string() + " \"}}");
  folders.ensure_pool_dir("7", "t");
  folders.ensure_pool_dir("../7", "t");
  EXPECT_THAT(list_folder(root / "elsewhere"), ElementsAre(root / "elsewhere/t_7"));
}

}  // namespace
}  // namespace tesmar::store
