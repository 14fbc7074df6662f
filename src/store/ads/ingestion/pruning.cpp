#include "store/ads/ingestion/pruning.h"

#include <algorithm>

#include <fmt/format.h>

#include "store/ads/metric_columns.h"
#include "store/ads/prune_log.h"
#include "store/ads/words.h"

namespace tesmar::store {
namespace {

constexpr double MAX_SECONDS_BETWEEN_PAGES = 180;
constexpr int64_t USUAL_PAGE_SIZE = 10;
constexpr size_t LOGGED_NAMES = 8;
constexpr size_t LOGGED_NAME_LENGTH = 40;

std::string names_for_log(const std::vector<PlanDay>& days) {
  std::vector<std::string> names;
  for (const PlanDay& day : days) {
    if (names.size() == LOGGED_NAMES) return join(names, " | ") + " ...";
    names.push_back(
        first_chars(day.plan_name.empty() ? day.plan_id : day.plan_name, LOGGED_NAME_LENGTH));
  }
  return join(names, " | ");
}

}  // namespace

struct PlanPruner::Lane {
  std::string_view word;
  std::string_view bid_type;  // of the plans that its list holds
};

// The platform lists the lanes apart, so a page of both is no whole list of either.
std::optional<PlanPruner::Lane> PlanPruner::lane_of(const std::set<int64_t>& bids) {
  if (std::ranges::all_of(bids, [](int64_t bid) { return bid == 0; })) {
    return Lane{"ctl", COST_CONTROLLED_DELIVERY};
  }
  if (std::ranges::all_of(bids, is_volume_bid)) return Lane{"vol", VOLUME_DELIVERY};
  return std::nullopt;
}

std::optional<PlanPruner::Seen> PlanPruner::Sweep::add(const PlanPage& page,
                                                       const AdRows& plan_rows, double now) {
  const bool had_pages = !so_far.ids.empty();
  const bool was_stale = now - last_page_at > MAX_SECONDS_BETWEEN_PAGES;
  if (was_stale) so_far = {};
  last_page_at = now;
  so_far.ids.insert(page.ids.begin(), page.ids.end());
  for (const AdRow& row : plan_rows) {
    so_far.ids.insert(row.id);
    so_far.dates.insert(row.date);
  }
  if (std::ssize(page.ids) >= (page.page_size > 0 ? page.page_size : USUAL_PAGE_SIZE)) {
    return std::nullopt;
  }

  Seen seen = std::exchange(so_far, {});
  // A last page that was reached late, or is loaded again, would pass for the whole list.
  if (had_pages ? was_stale : page.ids == closing_ids) return std::nullopt;
  if (had_pages) closing_ids = page.ids;
  return seen;
}

void PlanPruner::qc_prune_disappeared(Connection& sql, const Listing& listing, const PlanPage& page,
                                      const AdRows& plan_rows) {
  // The platform's background queries bring empty lists, which must not wipe out a shop.
  if (listing.asked.empty() || page.ids.empty() || page.bids.empty()) return;
  const std::optional<Lane> lane = lane_of(page.bids);
  if (!lane) {
    logs_.qc_prune_log(
        fmt::format("跳过未知口径 bids=[{}] shop={}", fmt::join(page.bids, ", "), listing.shop_id));
  } else if (const auto seen = sweeps_[{listing.shop_id, lane->word, listing.asked}].add(
                 page, plan_rows, clock_.now())) {
    prune(sql, listing.shop_id, *lane, *seen);
  }
}

void PlanPruner::prune(Connection& sql, const std::string& shop_id, const Lane& lane,
                       const Seen& seen) const {
  std::vector<PlanDay> vanished;
  for (const std::string& date : seen.dates) {
    for (const Row& row : sql.query(R"(
        SELECT scope_id, scope_name, metrics FROM qc_daily
        WHERE kind='ad' AND shop_id=? AND stat_date=? AND scope='ad')",
                                    shop_id, date)) {
      // Only plan lists give a bid type, so the products and videos filed beside plans stay.
      if (!seen.ids.contains(row.text(0)) &&
          stored_metrics(row.text(2))["bid_type"] == Json(lane.bid_type)) {
        vanished.push_back({date, row.text(0), row.text(1)});
      }
    }
  }
  if (vanished.empty()) return;
  remove_plan_days(sql, shop_id, lane.word, vanished, clock_.time_text());
  logs_.qc_prune_log(fmt::format("shop={} 口径={} 日期=['{}'] 删 {} 行: {}", shop_id, lane.word,
                                 fmt::join(seen.dates, "', '"), vanished.size(),
                                 names_for_log(vanished)));
}

}  // namespace tesmar::store
