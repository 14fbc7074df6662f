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

void drop_surplus(Connection& sql) {
  // Counting reads the whole table; the span of the row ids bounds the count in two look-ups.
  const std::optional<int64_t> span = sql.value<int64_t>(
      "SELECT (SELECT MAX(rowid) FROM lid_obs) - (SELECT MIN(rowid) FROM lid_obs) + 1");
  if (span <= MAX_TIMING_SAMPLES) return;
  const int64_t surplus = count_samples(sql) - MAX_TIMING_SAMPLES;
  if (surplus <= 0) return;
  sql.execute(
      "DELETE FROM lid_obs WHERE rowid IN (SELECT rowid FROM lid_obs ORDER BY wall_ms LIMIT ?)",
      surplus);
}

size_t store_samples(Database& db, std::span<const Json> samples) {
  std::vector<TimingSample> usable;
  for (const Json& sample : samples) {
    if (std::optional<TimingSample> read = read_sample(sample)) usable.push_back(std::move(*read));
  }
  if (usable.empty()) return 0;

  const std::string now = db.clock().time_text();
  Session sql(db);
  for (const TimingSample& sample : usable) {
    sql.execute("INSERT INTO lid_obs(lid, perf_t, wall_ms, recv_at) VALUES (?,?,?,?)", sample.lid,
                sample.perf_t, sample.wall_ms, now);
  }
  drop_surplus(sql);
  sql.commit();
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
