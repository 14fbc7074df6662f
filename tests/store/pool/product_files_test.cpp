#include "store/pool/product_files.h"

#include "store/pool/videos.h"
#include "support/test_store.h"

namespace tesmar::store {
namespace {

struct ProductFiles : testing::Test, test::TestStore {
  ProductFiles() {
    test::run_sql(db, R"(
        INSERT INTO products(product_id, title, status, batch_date, created_at, updated_at)
        VALUES ('1', ' a/b ', 'pooled', '', '', ''), ('2', CAST(x'610062' AS TEXT), 'paused', '', '', ''))");
  }

  const PoolFolders folders{root / "suite"};
};

TEST_F(ProductFiles, AFolderNeverLeavesThePoolRoot) {
  for (const char* id : {"../../x", "a\\b", "C:", "2"}) {
    EXPECT_THROW(pool_product_dir(db, folders, id), std::system_error) << id;
  }
  EXPECT_FALSE(path_exists(root / "suite"));
  EXPECT_EQ(pool_product_dir(db, folders, "1"), root / "suite/pools/ab_1");
  EXPECT_TRUE(is_folder(root / "suite/pools/ab_1"));
  EXPECT_EQ(pool_product_dir(db, folders, "9").filename(), "9_9");
}

TEST_F(ProductFiles, AFoundFileFillsOnlyAGap) {
  test::run_sql(db, R"(
      INSERT INTO pool_videos(video_id, product_id, added_at, kavri_status, file_path)
      VALUES ('a', '1', '', '完成', ''), ('b', '1', '', '完成', 'kept'), ('c', '1', '', '失败', ''))");
  EXPECT_THAT(pool_videos_done_no_file(db), ElementsAre("a"));
  Session sql(db);
  for (const char* id : {"a", "b"}) pool_video_file_backfill(sql, id, "found");
  EXPECT_THAT(sql.column<std::string>("SELECT file_path FROM pool_videos ORDER BY video_id"),
              ElementsAre("found", "kept", ""));
}

TEST_F(ProductFiles, AVideoIsSyncedOnlyIntoAPooledProductAndNeverOutOfTheBin) {
  pool_product_sync_video(db, "1", "binned", "t", "u");
  video_delete(db, "1", "binned");
  pool_product_sync_video(db, "1", "binned", "t", "u");
  pool_product_sync_video(db, "2", "paused", "t", "u");
  pool_product_sync_video(db, "1", "new", "t", "u");
  EXPECT_EQ(test::select(db, "SELECT video_id FROM pool_videos"), R"([["new"]])"_json);
}

}  // namespace
}  // namespace tesmar::store
