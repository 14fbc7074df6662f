#include "store/capture/timing_samples.h"

#include "support/test_store.h"

namespace tesmar::store {
namespace {

struct TimingSamples : testing::Test, test::TestStore {};

TEST_F(TimingSamples, OnlyUsableOnesAreStoredAndCounted) {
  const Json samples = R"([
      {"lid": 5, "t": 0, "perfT": "1.5", "wallMs": 12.5}, {"lid": " b ", "wall": "-3"},
      7, {"lid": " ", "wall": 1}, {"lid": "x"}, {"lid": "x", "wall": "1.5"},
      {"lid": "x", "t": "word", "wall": 1}, {"lid": "x", "t": "nan", "wall": 1},
      {"lid": "x", "t": "1e999", "wall": 1}, {"lid": "x", "wall": 9223372036854775808},
      {"lid": "x", "wall": 1e19}])"_json;
  EXPECT_EQ(ingest_lid_obs(db, samples)["stored"], 2);
  EXPECT_EQ(Json(lid_obs_stats(db)), R"({"ok": true, "total": 2, "last": [
      {"lid": "5", "perfT": 1.5, "wallMs": 12, "recvAt": "2025-03-10 12:00:00"},
      {"lid": "b", "perfT": 0.0, "wallMs": -3, "recvAt": "2025-03-10 12:00:00"}]})"_json);
}

TEST_F(TimingSamples, ALidOfMoreThanSixtyFourCharactersIsSkipped) {
  std::string lid;
  for (int i = 0; i < 64; ++i) lid += "字";
  const JsonArray samples{JsonObject{{"lid", lid}, {"wall", 1}},
                          JsonObject{{"lid", lid + "字"}, {"wall", 2}}};
  EXPECT_EQ(ingest_lid_obs(db, samples)["stored"], 1);
  EXPECT_EQ(lid_obs_stats(db)["last"].items().at(0)["lid"], lid);
  EXPECT_EQ(lid_obs_stats(db)["total"], 1);
}

TEST_F(TimingSamples, ABatchGivenBackIsKeptWhole) {
  JsonArray samples;
  for (int wall = 70; wall > 0; --wall)
    samples.emplace_back(JsonObject{{"lid", 1}, {"wall", wall}});
  EXPECT_EQ(ingest_lid_obs(db, samples)["stored"], 60);
  ingest_lid_obs(db, samples);
  const JsonArray batch = lid_obs_pop(db, 100);
  EXPECT_EQ(dump_json(batch.at(0)), R"({"lid": "1", "t": 0.0, "wall": 11})");
  EXPECT_EQ(lid_obs_stats(db)["total"], 20);
  lid_obs_requeue(db, batch);
  EXPECT_EQ(lid_obs_pop(db, 100), batch);
}

TEST_F(TimingSamples, AFullTableLosesItsEarliest) {
  test::run_sql(db, R"(
      WITH RECURSIVE n(i) AS (VALUES (10) UNION ALL SELECT i+1 FROM n WHERE i<200008)
      INSERT INTO lid_obs SELECT 'x', 0, i, '' FROM n)");
  const auto add = [&](int wall) {
    ingest_lid_obs(db, JsonArray{JsonObject{{"lid", 1}, {"wall", wall}}});
    return test::select(db, "SELECT COUNT(*), MIN(wall_ms) FROM lid_obs");
  };
  EXPECT_EQ(add(5), "[[200000, 5]]"_json);
  EXPECT_EQ(add(1), "[[200000, 5]]"_json);
  EXPECT_EQ(add(999999), "[[200000, 10]]"_json);
}

TEST_F(TimingSamples, TheCapHoldsThroughPopsRequeuesAndChangesAtTheEnds) {
  test::run_sql(db, R"(
      WITH RECURSIVE n(i) AS (VALUES (1) UNION ALL SELECT i+1 FROM n WHERE i<199990)
      INSERT INTO lid_obs SELECT 'x', 0, i, '' FROM n)");
  JsonArray batch;
  for (int wall = 1; wall <= 60; ++wall) batch.emplace_back(JsonObject{{"lid", 1}, {"wall", wall}});
  JsonArray popped;
  const std::pair<std::function<void()>, int64_t> steps[] = {
      {[&] { ingest_lid_obs(db, batch); }, 200'000},
      {[&] { ingest_lid_obs(db, batch); }, 200'000},
      {[&] { popped = lid_obs_pop(db); }, 199'700},
      {[&] { ingest_lid_obs(db, R"([{"lid": 1, "wall": -5}, {"lid": 1, "wall": 1e13}])"_json); },
       199'702},
      {[&] { lid_obs_pop(db, 1); }, 199'701},  // from between the ends
      {[&] { lid_obs_requeue(db, popped); }, 200'000},
      {[&] {
         test::run_sql(db, "DELETE FROM lid_obs WHERE rowid=(SELECT MAX(rowid) FROM lid_obs)");
       },
       199'999},
      {[&] { ingest_lid_obs(db, batch); }, 200'000}};
  for (const auto& [step, rows] : steps) {
    step();
    EXPECT_EQ(lid_obs_stats(db)["total"], rows);
  }
}

}  // namespace
}  // namespace tesmar::store
