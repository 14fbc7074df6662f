/*
 * Compares a peer's manifest with a snapshot of this hub's and lists the products worth fetching.
 * Each entry is looked up by product id, checked against the tombstones if asked, and then judged
 * on its times, videos and done marks. The checks run one way: what only this hub has is no reason
 * to fetch.
 */
#include "store/replication/pool_diff.h"

#include <algorithm>
#include <unordered_set>

#include "base/loose.h"
#include "store/replication/tombstones.h"

namespace tesmar::store {
namespace {

using IdSet = std::vector<std::string>;  // sorted

// Sorted because std::ranges::includes requires it, and without duplicates because it would
// otherwise demand as many copies on the other side, and the sizes serve as counts.
IdSet id_set(const Json& list) {
  IdSet ids;
  for (const Json& id : list.items()) ids.push_back(to_text(id));
  std::ranges::sort(ids);
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::optional<int64_t> count_of(const Json& value) {
  return truthy(value) ? to_int(value) : 0;
}

bool has_other_videos(const Json& theirs, const Json& ours) {
  if (theirs["v"] == ours["v"] && theirs["videoIds"] == ours["videoIds"]) return false;

  const IdSet their_ids = id_set(theirs["videoIds"]);
  const IdSet our_ids = id_set(ours["videoIds"]);
  int64_t their_count = std::ssize(their_ids);
  int64_t our_count = std::ssize(our_ids);
  // The stated counts are used only when both sides have one, so that a total is not measured
  // against a mere list length. With three ids listed on each side but totals of 500 and 400, the
  // result is 500 > 400.
  if (const auto said = count_of(theirs["v"]), known = count_of(ours["v"]); said && known) {
    their_count = std::max(their_count, *said);
    our_count = std::max(our_count, *known);
  }
  // A full list may have been cut, and then only the counts can be compared.
  return their_count > our_count ||
         (their_ids.size() < MANIFEST_VID_MAX && !std::ranges::includes(our_ids, their_ids));
}

// The quick inequality test spares building the sets when the lists are identical.
bool has_other_done_marks(const Json& theirs, const Json& ours) {
  return theirs["doneIds"] != ours["doneIds"] &&
         !std::ranges::includes(id_set(ours["doneIds"]), id_set(theirs["doneIds"]));
}

}  // namespace

bool pool_diff_need(const Json& theirs, const Json& ours) {
  const auto later = [&](std::string_view key) {
    return text_or_empty(theirs[key]) > text_or_empty(ours[key]);
  };
  return later("ts") || later("metaTs") || has_other_videos(theirs, ours) ||
         has_other_done_marks(theirs, ours);
}

PoolDiff::PoolDiff(Database& db) : db_(db) {
  for (ManifestEntry& entry : pool_manifest(db)) {
    std::string id = entry.product_id();
    ours_.emplace(std::move(id), std::move(entry));
  }
}

// The snapshot stays fixed, but tombstones are read from the database on each call.
PoolDiff::Result PoolDiff::against(const JsonArray& their_manifest, bool follow_remove) const {
  std::optional<Session> sql;
  if (follow_remove) sql.emplace(db_);
  const auto is_blocked = [&](const std::string& id, const Json& theirs) {
    const std::string removed_at = sql ? pool_tombstone_get(*sql, id) : "";
    // An equal time is still blocked, and so is an entry without a time, since empty text sorts
    // before any removal time.
    return !removed_at.empty() && text_or_empty(theirs["ts"]) <= removed_at;
  };

  Result result;
  std::unordered_set<std::string> seen;
  for (const Json& theirs : their_manifest) {
    const std::string id = trimmed_text(theirs["productId"]);
    // Only wanted ids are remembered, so a repeated entry that was blocked or unneeded is judged
    // again, and each blocked repeat is counted.
    if (id.empty() || seen.contains(id)) continue;
    const auto ours = ours_.find(id);
    if (is_blocked(id, theirs)) {
      ++result.blocked;
    } else if (ours == ours_.end() || pool_diff_need(theirs, ours->second.json())) {
      seen.insert(id);
      result.wanted.push_back(id);
    }
  }
  return result;
}

}  // namespace tesmar::store
