/*
 * Feeds each captured window total into a vote spread over three tables: qc_range_obs holds the
 * open observations, qc_range_seal the chosen metrics and qc_range the total itself. The first two
 * together tell the state of a key: a seal beside observations is provisional, a seal without any
 * is final. An entry reads that state before adding its observation and recounting the vote, and
 * only then is the total written or merely touched.
 */
#include "store/ads/ingestion/window_totals.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "store/ads/metric_columns.h"

namespace tesmar::store {
namespace {

constexpr size_t AGREEING_TO_SEAL = 3;
constexpr size_t QC_SEAL_MAX = 5;
constexpr int64_t MICROS_PER_SECOND = 1'000'000;

constexpr std::string_view KEY_COLUMNS = "kind,shop_id,date_from,date_to,scope,scope_id";
using WindowKey = std::vector<std::string>;

// The statement's own placeholders come first, so its values are bound before the key, whose six
// parts must stand in this order.
std::string by_key(const char* statement) {
  return std::string(statement) +
         " WHERE kind=? AND shop_id=? AND date_from=? AND date_to=? AND scope=? AND scope_id=?";
}

enum class Verdict { kept, final, unsealed };

struct Vote {
  Verdict verdict;
  JsonObject value;  // unless unsealed
};

// The most frequent text; of equally frequent ones, the one observed last.
const std::string& majority(const std::vector<std::string>& observations) {
  // max_element returns the first of equal maxima, so walking backwards makes it the latest: of A,
  // B, A, B, C it picks B.
  return *std::ranges::max_element(
      observations.rbegin(), observations.rend(), {},
      [&](const std::string& text) { return std::ranges::count(observations, text); });
}

// Over the key's observations, of which there is at least one. They agree when their texts do.
Vote qc_range_vote(Connection& sql, const WindowKey& key, const std::string& now) {
  const auto observations =
      sql.column<std::string>(by_key("SELECT metrics FROM qc_range_obs") + " ORDER BY obs_at", key);
  const bool agreed = std::ranges::count(observations, observations[0]) == std::ssize(observations);
  const bool settled = observations.size() >= (agreed ? AGREEING_TO_SEAL : QC_SEAL_MAX);
  if (!agreed && !settled) {
    // Withdraws a provisional seal that the observations now contradict; the total already in
    // qc_range stays until the vote settles.
    sql.execute(by_key("DELETE FROM qc_range_seal"), key);
    return {Verdict::unsealed};
  }
  JsonObject value = stored_metrics(majority(observations));
  sql.execute(R"(
      INSERT INTO qc_range_seal(kind,shop_id,date_from,date_to,scope,scope_id,metrics,sealed_at)
      VALUES(?,?,?,?,?,?,?,?) ON CONFLICT(kind,shop_id,date_from,date_to,scope,scope_id)
      DO UPDATE SET metrics=excluded.metrics, sealed_at=excluded.sealed_at)",
              key, dump_json(value), now);
  // Without observations the seal reads as final in store_total, so a vote that is merely kept
  // must not clear them.
  if (settled) sql.execute(by_key("DELETE FROM qc_range_obs"), key);
  return {settled ? Verdict::final : Verdict::kept, std::move(value)};
}

void touch(Connection& sql, const WindowKey& key, const std::string& now) {
  sql.execute(by_key("UPDATE qc_range SET updated_at=?"), now, key);
}

// A total that was settled from a report, which has no creation time, takes the plan's once.
// Everything else is as the vote sealed it, and an unvoted capture must not change it.
void backfill_creation(Connection& sql, const WindowKey& key, const JsonObject& metrics) {
  const Json& created = metrics["create_ts"];
  if (created.is_null()) return;
  std::optional<Json> stored = parse_metrics(
      sql.value<std::string>(by_key("SELECT metrics FROM qc_range"), key).value_or(""));
  if (!stored || !stored->is_object() || !(*stored)["create_ts"].is_null()) return;
  stored->as_object().set("create_ts", created);
  sql.execute(by_key("UPDATE qc_range SET metrics=?"), dump_json(*stored), key);
}

void store_total(Connection& sql, const WindowKey& key, const WindowEntry& entry,
                 const std::string& observed_at, const std::string& now) {
  const bool sealed = sql.exists(by_key("SELECT 1 FROM qc_range_seal"), key);
  if (sealed && !sql.exists(by_key("SELECT 1 FROM qc_range_obs"), key)) {
    backfill_creation(sql, key, entry.metrics);
    return touch(sql, key, now);
  }
  // Sorted keys turn equal metrics into equal texts, which is what the vote compares.
  sql.execute(R"(
      INSERT OR REPLACE INTO qc_range_obs(kind,shop_id,date_from,date_to,scope,scope_id,obs_at,
                                          metrics)
      VALUES(?,?,?,?,?,?,?,?))",
              key, observed_at, dump_json(entry.metrics, {.sort_keys = true}));
  const Vote vote = qc_range_vote(sql, key, now);
  // The first observation writes the total at once, a second that agrees only touches it, and the
  // settling one writes it again. With A, B, B, A, B the total stays A until the fifth makes it B.
  if (vote.verdict == Verdict::unsealed || (vote.verdict == Verdict::kept && sealed)) {
    return touch(sql, key, now);
  }
  static const std::string upsert = upsert_statement("qc_range", KEY_COLUMNS);
  sql.execute(upsert, key, entry.name, metric_values(vote.value), now);
}

// Padding to six digits lets the text order of obs_at follow time within a second: a fraction of
// .25 becomes .250000.
std::string observation_time(double moment) {
  const auto micros = static_cast<int64_t>((moment - std::floor(moment)) * MICROS_PER_SECOND);
  return fmt::format("{}.{:06}", format_time(moment), micros);
}

}  // namespace

void store_window_totals(Connection& sql, const AdCapture& capture, const WindowEntries& entries,
                         double moment) {
  const std::string observed_at = observation_time(moment);
  for (const auto& [scope, entry] : entries) {
    const DateWindow& window = capture.window.value();
    const WindowKey key{capture.kind, capture.shop_id, window.from,
                        window.to,    scope.scope,     scope.scope_id};
    store_total(sql, key, entry, observed_at, capture.now);
  }
}

}  // namespace tesmar::store
