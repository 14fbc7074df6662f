#include "store/replication/follow_remove.h"

#include "base/loose.h"
#include "base/text.h"
#include "store/capture/values.h"
#include "store/replication/tombstones.h"

namespace tesmar::store {
namespace {

// A product that is not pooled here keeps its pool videos, with their done marks and files, for
// when it comes back.
int64_t leave_pool(Connection& sql, std::string_view product_id, std::string_view now) {
  const int64_t left = sql.execute(R"(
      UPDATE products SET status='staging', pool_added_at='', pool_from_group='', updated_at=?
      WHERE product_id=? AND status='pooled')",
                                   now, product_id);
  if (left > 0) sql.execute("DELETE FROM pool_videos WHERE product_id=?", product_id);
  return left;
}

constexpr size_t REMOVER_CHARS = 64;  // as every name that a peer gives

// A peer's removal time, or now for one that is no time or date or lies ahead: a removal dated in
// the future would keep the product out of every hub for good.
std::string removal_time(std::string_view given, const Clock& clock) {
  const std::string text = trim(given);
  for (const char* format : {TIME_FORMAT, DATE_FORMAT}) {
    const std::optional<double> moment = parse_time(text, format);
    if (moment && *moment <= clock.now()) return format_time(*moment, format);
  }
  return clock.time_text();
}

}  // namespace

int64_t pool_follow_remove(Database& db, const std::vector<std::string>& product_ids,
                           std::string_view removed_at) {
  const std::string now = db.clock().time_text();
  const std::string when = removal_time(removed_at, db.clock());
  int64_t removed = 0;
  Session sql(db);
  for (const std::string& id : product_ids) {
    removed += leave_pool(sql, id, now);
    pool_tombstone_add(sql, id, when, "");
  }
  sql.commit();
  return removed;
}

int64_t pool_tomb_apply(Database& db, const JsonArray& tombs) {
  const std::string now = db.clock().time_text();
  int64_t removed = 0;
  Session sql(db);
  for (const Json& tomb : tombs) {
    const std::string id = clean_id(first_truthy(tomb["productId"], tomb["product_id"]));
    const std::string given = trimmed_text(first_truthy(tomb["removedAt"], tomb["removed_at"]));
    if (id.empty() || given.empty()) continue;
    const std::string removed_at = removal_time(given, db.clock());

    const auto changed_at = sql.value<std::string>(
        "SELECT updated_at FROM products WHERE product_id=? AND status='pooled'", id);
    const bool follows = changed_at && trim(*changed_at) < removed_at;
    if (follows) removed += leave_pool(sql, id, now);
    pool_tombstone_add(sql, id, removed_at,
                       follows ? "" : first_chars(trimmed_text(tomb["by"]), REMOVER_CHARS));
  }
  sql.commit();
  return removed;
}

std::vector<std::pair<std::string, std::string>> pool_follow_candidates(Database& db) {
  std::vector<std::pair<std::string, std::string>> candidates;
  Session sql(db);
  for (const Row& row : sql.query(R"(
      SELECT product_id, substr(pool_from_group, 3) FROM products
      WHERE status='pooled' AND pool_from_group LIKE '1:%')")) {
    candidates.emplace_back(row.text(0), row.text(1));
  }
  return candidates;
}

}  // namespace tesmar::store
