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
// Beyond any list; a page that claims more tells nothing of its place.
constexpr int64_t MAX_PLACE = 10'000'000'000;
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

// Where a page lies in its list: the answer knows best, and the request may say.
struct PlanPruner::Page {
  const std::set<std::string>& ids;
  int64_t size = USUAL_PAGE_SIZE;
  std::optional<int64_t> first;  // the place of its first plan, from 0
  int64_t count = 0;             // of the plans of the list; 0 when it does not say

  Page(const PlanPage& answer, const PagePlace& asked) : ids(answer.ids), count(answer.count) {
    if (answer.page_size > 0) {
      size = answer.page_size;
    } else if (asked.size > 0) {
      size = asked.size;
    }
    const int64_t number = answer.number > 0 ? answer.number : asked.number;
    if (number > 0 && number - 1 <= MAX_PLACE / size) {
      first = (number - 1) * size;
    } else if (answer.number == 0 && asked.offset && *asked.offset <= MAX_PLACE) {
      first = asked.offset;
    }
  }
};

void PlanPruner::Seen::add(const Seen& more) {
  ids.insert(more.ids.begin(), more.ids.end());
  dates.insert(more.dates.begin(), more.dates.end());
}

PlanPruner::Seen PlanPruner::Gathered::all() const {
  Seen seen = unplaced;
  for (const auto& [place, page] : placed) seen.add(page.seen);
  return seen;
}

// A count that the pages contradict, with more plans than it or a page past it, is of no use.
bool PlanPruner::Gathered::count_fits(const Seen& whole) const {
  if (std::ssize(whole.ids) > count) return false;
  return std::ranges::all_of(
      placed, [&](const auto& entry) { return entry.first.first + entry.second.listed <= count; });
}

// Every page from the first to a short one, and none beyond.
bool PlanPruner::Gathered::reaches_a_last_page() const {
  std::optional<int64_t> end;
  for (const auto& [place, page] : placed) {
    const auto& [first, size] = place;
    if (page.listed < size) end = std::min(end.value_or(first + page.listed), first + page.listed);
  }
  if (!end) return false;
  int64_t covered = 0;
  for (const auto& [place, page] : placed) {
    const int64_t first = place.first;
    if (first > covered) return false;
    covered = std::max(covered, first + page.listed);
  }
  return covered == *end;
}

std::optional<PlanPruner::Seen> PlanPruner::Sweep::add(const Page& page, const AdRows& plan_rows,
                                                       double now) {
  const bool had_unplaced = !so_far.unplaced.ids.empty();
  const bool was_stale = now - last_page_at > MAX_SECONDS_BETWEEN_PAGES;
  if (was_stale) so_far = {};
  last_page_at = now;
  Seen seen{.ids = page.ids};
  for (const AdRow& row : plan_rows) {
    seen.ids.insert(row.id);
    seen.dates.insert(row.date);
  }
  if (page.count > 0) so_far.count = page.count;
  if (page.first) {
    // A page seen again replaces its earlier self.
    so_far.placed[{*page.first, page.size}] = {seen, std::ssize(page.ids)};
  } else {
    so_far.unplaced.add(seen);
  }

  Seen whole = so_far.all();
  if (so_far.count > 0 && so_far.count_fits(whole)) {
    if (std::ssize(whole.ids) < so_far.count) return std::nullopt;
  } else if (!so_far.placed.empty()) {
    if (!so_far.reaches_a_last_page()) return std::nullopt;
  } else if (std::ssize(page.ids) >= page.size) {
    // Pages that say nothing of their place: the first short one ends the list.
    return std::nullopt;
  } else if (had_unplaced ? was_stale : page.ids == closing_ids) {
    // A last page that was reached late, or is loaded again, would pass for the whole list.
    so_far = {};
    return std::nullopt;
  } else if (had_unplaced) {
    closing_ids = page.ids;
  }
  so_far = {};
  return whole;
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
                 Page(page, listing.place), plan_rows, clock_.now())) {
    prune(sql, listing, *lane, *seen);
  }
}

void PlanPruner::prune(Connection& sql, const Listing& listing, const Lane& lane,
                       const Seen& seen) const {
  const std::string& shop_id = listing.shop_id;
  std::vector<PlanDay> vanished;
  for (const std::string& date : seen.dates) {
    // Another account's plans are not in its list; those stored before accounts were kept may be.
    for (const Row& row : sql.query(R"(
        SELECT scope_id, scope_name, metrics FROM qc_daily
        WHERE kind='ad' AND shop_id=? AND stat_date=? AND scope='ad' AND aavid IN ('', ?))",
                                    shop_id, date, listing.account)) {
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
