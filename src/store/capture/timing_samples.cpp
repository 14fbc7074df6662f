#include "store/capture/timing_samples.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/loose.h"
#include "base/result.h"
#include "base/text.h"

namespace tesmar::store {
namespace {

constexpr size_t MAX_PER_CALL = 60;
constexpr size_t MAX_LID_CHARS = 64;  // a page's own ids are far shorter
constexpr int SHOWN_SAMPLES = 5;

struct TimingSample {
  std::string lid;
  double perf_t = 0;
  int64_t wall_ms = 0;
};

std::optional<TimingSample> read_sample(const Json& sample) {
  std::string lid = trimmed_text(sample["lid"]);
  const Json& reading = first_truthy(sample["t"], sample["perfT"]);
  const std::optional<double> perf_t = truthy(reading) ? to_double(reading) : 0.0;
  const int64_t wall_ms = to_int(first_truthy(sample["wall"], sample["wallMs"])).value_or(0);
  if (lid.empty() || char_count(lid) > MAX_LID_CHARS || !perf_t || !std::isfinite(*perf_t) ||
      wall_ms == 0)
    return std::nullopt;
  return TimingSample{std::move(lid), *perf_t, wall_ms};
}

int64_t count_samples(Connection& sql) {
  return sql.value<int64_t>("SELECT COUNT(*) FROM lid_obs").value_or(0);
}

// The tally for `rows` samples, with the row ids at both ends as they are now.
Database::SampleTally tally_of(Connection& sql, std::optional<int64_t> rows) {
  return {rows, sql.value<int64_t>("SELECT MIN(rowid) FROM lid_obs"),
          sql.value<int64_t>("SELECT MAX(rowid) FROM lid_obs")};
}

// Counting reads the whole table, so the count that this object left is taken while nobody has
// added or taken samples at either end since.
int64_t samples_now(Database& db, Connection& sql) {
  const Database::SampleTally now = tally_of(sql, db.sample_tally.rows);
  return now.rows && now == db.sample_tally ? *now.rows : count_samples(sql);
}

size_t store_samples(Database& db, std::span<const Json> samples) {
  std::vector<TimingSample> usable;
  for (const Json& sample : samples) {
    if (std::optional<TimingSample> read = read_sample(sample)) usable.push_back(std::move(*read));
  }
  if (usable.empty()) return 0;

  const std::string now = db.clock().time_text();
  Session sql(db);
  int64_t rows = samples_now(db, sql);
  for (const TimingSample& sample : usable) {
    rows += sql.execute("INSERT INTO lid_obs(lid, perf_t, wall_ms, recv_at) VALUES (?,?,?,?)",
                        sample.lid, sample.perf_t, sample.wall_ms, now);
  }
  if (rows > MAX_TIMING_SAMPLES) {
    sql.execute(
        "DELETE FROM lid_obs WHERE rowid IN (SELECT rowid FROM lid_obs ORDER BY wall_ms LIMIT ?)",
        rows - MAX_TIMING_SAMPLES);
    rows = MAX_TIMING_SAMPLES;
  }
  const Database::SampleTally tally = tally_of(sql, rows);
  sql.commit();
  db.sample_tally = tally;
  return usable.size();
}

}  // namespace

JsonObject ingest_lid_obs(Database& db, const Json& samples) {
  if (!samples.is_array()) return json_error("samples 非数组");
  const std::span all(samples.items());
  return {{"ok", true},
          {"stored", store_samples(db, all.first(std::min(all.size(), MAX_PER_CALL)))}};
}

JsonArray lid_obs_pop(Database& db, int64_t limit) {
  Session sql(db);
  Rows oldest = sql.query(R"(
      SELECT lid, perf_t AS t, wall_ms AS wall, rowid FROM lid_obs ORDER BY wall_ms LIMIT ?)",
                          limit);
  JsonArray samples = oldest.objects();
  for (Json& sample : samples) {
    sql.execute("DELETE FROM lid_obs WHERE rowid=?", sample.as_object().take("rowid"));
  }
  sql.commit();
  if (!samples.empty()) db.sample_tally = {};
  return samples;
}

void lid_obs_requeue(Database& db, const JsonArray& samples) {
  store_samples(db, samples);
}

JsonObject lid_obs_stats(Database& db) {
  Session sql(db);
  Rows newest = sql.query(R"(
      SELECT lid, perf_t AS perfT, wall_ms AS wallMs, recv_at AS recvAt
      FROM lid_obs ORDER BY wall_ms DESC LIMIT ?)",
                          SHOWN_SAMPLES);
  return {{"ok", true}, {"total", count_samples(sql)}, {"last", newest.objects()}};
}

}  // namespace tesmar::store
