/*
 * Checks the table of removals on its own: one tombstone for a product, replaced only by a later
 * one, and read back in pages ordered by time and then id.
 */
#include "store/replication/tombstones.h"

#include "support/test_store.h"

namespace tesmar::store {
namespace {

struct Tombstones : testing::Test, test::TestStore {};

TEST_F(Tombstones, TheLaterRemovalWins) {
  pool_tombstone_add(db, {" 100001 ", "100002", "12345"}, "2025-02-02", "first");
  // The same time is not later, so the name "first" stays.
  pool_tombstone_add(db, {"100001"}, "2025-02-02", "same time");
  pool_tombstone_add(db, {"100001"}, "2025-01-01", "earlier");
  // Without a time the current one is used, which beats 2025-02-02.
  pool_tombstone_add(db, {"100002"});
  EXPECT_EQ(dump_json(pool_tombstones_since(db, "")),
            R"([{"productId": "100001", "removedAt": "2025-02-02", "by": "first"}, )"
            R"({"productId": "100002", "removedAt": "2025-03-10 12:00:00", "by": ""}])");
  EXPECT_EQ(pool_tombstone_get(db, "100001 "), "2025-02-02");
  EXPECT_EQ(pool_tombstone_get(db, "12345"), "");
  EXPECT_EQ(pool_tombstone_watermark(db), "2025-03-10 12:00:00");
}

TEST_F(Tombstones, PagesWalkThroughRemovalsOfOneSecond) {
  // "A" and "B" serve as times since they compare as text. Ids do so too, which puts 1000000
  // before 200000.
  pool_tombstone_add(db, {"900000", "1000000", "200000"}, "A");
  pool_tombstone_add(db, {"100000"}, "B");
  const auto page = [&](const char* since, const char* after) {
    std::vector<Json> ids;
    for (const Json& record : pool_tombstones_since(db, since, after, 2)) {
      ids.push_back(record["productId"]);
    }
    return ids;
  };
  EXPECT_THAT(page("A", ""), ElementsAre("1000000", "200000"));
  // Continues after the last time and id seen, so 900000 of the same second is not lost, and
  // 100000 follows despite its smaller id because its time is later.
  EXPECT_THAT(page("A", "200000"), ElementsAre("900000", "100000"));
  EXPECT_THAT(page("B", "100000"), IsEmpty());
}

}  // namespace
}  // namespace tesmar::store
