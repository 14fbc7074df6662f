/*
 * Times a self-heal of pool videos that are marked done, against a plain walk over the same
 * folders. One filled hub supplies the folder tree, and its database is copied once for each
 * round, so that each heal starts from unhealed rows. The last check goes through all the copies,
 * so a round that healed nothing cannot pass as a fast one.
 */
#include "bench.h"
#include "store/pool/product_files.h"
#include "support/test_hub.h"

namespace tesmar::bench {
namespace {

constexpr int FILES = 50'000;
constexpr int UNRECORDED = 5'000;
constexpr int FILES_PER_BATCH = 20;
constexpr int FILES_PER_PRODUCT = 100;
constexpr int ROUNDS = 9;

std::string video_id(int number) {
  return std::to_string(7'400'000'000'000'000'000 + number);
}

void fill(test::TestHub& it) {
  store::Session sql(it.hub.db);
  // File 1230 goes to product 12 and batch 61. As 50,000 / 5,000 is 10, every tenth number also
  // gets a row, marked done but with no file named in it.
  for (int n = 0; n < FILES; ++n) {
    const fs::path folder = it.root / fmt::format("pools/商品_{}/批次20250310-{:06}",
                                                  n / FILES_PER_PRODUCT, n / FILES_PER_BATCH);
    make_folders(folder);
    File::create(folder / fmt::format("01_一条带货视频的标题_{}.mp4", video_id(n)));
    if (n % (FILES / UNRECORDED) != 0) continue;
    sql.execute(R"(
        INSERT INTO pool_videos(video_id, product_id, added_at, kavri_status)
        VALUES (?,?,'','完成'))",
                video_id(n), n / FILES_PER_PRODUCT);
  }
  sql.commit();
}

BENCHMARK(downloads_selfheal) {
  // A healed store has nothing left to do, so each round has one of its own over the same files.
  test::TestHub it;
  fill(it);
  std::list<store::Database> stores;
  for (int round = 0; round < ROUNDS; ++round) {
    const fs::path copy = it.root / fmt::format("data/{}.db", round);
    Connection(it.hub.db.db_path()).copy_to(copy);
    stores.emplace_back(copy);
  }

  auto next = stores.begin();
  // Each run takes the next store, and there are ROUNDS of them: one run more would step past the
  // end of the list.
  const Work heal = [&] {
    const hub::Outputs outputs(*next++, it.hub.pool_folders, it.hub.config,
                               it.hub.paths.app_downloads_dir());
    outputs.kavri_file_selfheal(it.hub.log);
  };
  const Work walk = [&] {
    const fs::recursive_directory_iterator tree(it.root / "pools");
    const auto is_a_file = [](const fs::directory_entry& entry) { return entry.is_regular_file(); };
    require(std::count_if(begin(tree), end(tree), is_a_file) == FILES, "the walk sees every file");
  };
  report_cost("Self-heal of 5,000 videos among 50,000 files", heal, "one walk", walk, at_most(3),
              ROUNDS);
  for (store::Database& db : stores) {
    require(store::pool_videos_done_no_file(db).empty(), "every video has its file");
  }
}

}  // namespace
}  // namespace tesmar::bench
