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
constexpr size_t MAX_PAGES = 500;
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

void PlanPruner::Seen::add(const Seen& more) {
  ids.insert(more.ids.begin(), more.ids.end());
  dates.insert(more.dates.begin(), more.dates.end());
}

PlanPruner::Page::Page(const PlanPage& answer, const PagePlace& place, const AdRows& plan_rows)
    : seen{.ids = answer.ids},
      order(answer.order),
      listed(std::ssize(answer.ids)),
      size(answer.page_size > 0 ? answer.page_size
                                : (place.size > 0 ? place.size : USUAL_PAGE_SIZE)),
      count(answer.count),
      answered_number(answer.number),
      asked(place) {
  for (const AdRow& row : plan_rows) {
    seen.ids.insert(row.id);
    seen.dates.insert(row.date);
  }
  if (answered_number > 0 || asked.number || asked.index || asked.offset || !asked.token.empty()) {
    identity = fmt::format("{} {} {} {} {} {}", answered_number, asked.number.value_or(-1),
                           asked.index.value_or(-1), asked.offset.value_or(-1), asked.token, size);
  }
}

// Where pages show one plan at two places, or two plans at one, the list moved between them. So it
// did where a page that tells itself from the others, but not where it lies, shares a plan with
// another.
bool PlanPruner::Sweep::moved(const std::vector<Placed>& placed,
                              const std::vector<const Page*>& unplaced) {
  std::map<int64_t, std::string_view> plan_at;
  std::map<std::string_view, int64_t> place_of;
  for (const auto& [first, page] : placed) {
    for (int64_t at = first; const std::string& id : page->order) {
      if (plan_at.try_emplace(at, id).first->second != id ||
          place_of.try_emplace(id, at).first->second != at) {
        return true;
      }
      ++at;
    }
  }
  std::set<std::string_view> told;
  for (const Page* page : unplaced) {
    for (const std::string_view id :
         std::set<std::string_view>(page->order.begin(), page->order.end())) {
      if (place_of.contains(id) || !told.insert(id).second) return true;
    }
  }
  return false;
}

// Every page from the first to a short one, and none beyond; in the order of their places.
bool PlanPruner::Sweep::reaches_a_last_page(const std::vector<Placed>& placed) {
  std::optional<int64_t> end;
  for (const auto& [first, page] : placed) {
    if (page->is_short()) end = std::min(end.value_or(first + page->listed), first + page->listed);
  }
  if (!end) return false;
  int64_t covered = 0;
  for (const auto& [first, page] : placed) {
    if (first > covered) return false;
    covered = std::max(covered, first + page->listed);
  }
  return covered == *end;
}

// The answer knows best, and the request may say; a page number counts from 1 unless its listing
// asked for a page 0, and an index has no known start until it did. An answer's number counts from
// its request's start only where the two say the same number, and else from 1.
std::optional<int64_t> PlanPruner::Sweep::place(const Page& page) const {
  const auto of_number = [&](int64_t number, bool from_zero) -> std::optional<int64_t> {
    const int64_t before = from_zero ? number : number - 1;
    if (before < 0 || before > MAX_PLACE / page.size) return std::nullopt;
    return before * page.size;
  };
  const PagePlace& asked = page.asked;
  if (page.answered_number > 0) {
    const bool from_zero = asked.number  ? numbers_from_zero && asked.number == page.answered_number
                           : asked.index ? indexes_from_zero && asked.index == page.answered_number
                                         : numbers_from_zero;
    return of_number(page.answered_number, from_zero);
  }
  if (asked.number) return of_number(*asked.number, numbers_from_zero);
  if (asked.index && indexes_from_zero) return of_number(*asked.index, true);
  if (asked.offset && *asked.offset <= MAX_PLACE) return asked.offset;
  return std::nullopt;
}

std::optional<PlanPruner::Seen> PlanPruner::Sweep::whole() const {
  Seen seen;
  int64_t count = 0;  // the one that its pages give, once add() has dropped those of another
  std::vector<Placed> placed;
  std::vector<const Page*> unplaced;
  for (const Page& page : pages) {
    seen.add(page.seen);
    if (page.count > 0) count = page.count;
    if (const std::optional<int64_t> first = place(page)) {
      placed.push_back({*first, &page});
    } else if (!page.identity.empty()) {
      unplaced.push_back(&page);
    }
  }
  // Pages that disagree were of a list that changed while it was paged.
  if (moved(placed, unplaced)) return std::nullopt;
  std::ranges::sort(placed, {}, &Placed::first);

  // A count that the pages contradict, with more plans than it or a page past it, is of no use.
  if (count > 0 && std::ssize(seen.ids) <= count &&
      std::ranges::all_of(
          placed, [&](const Placed& page) { return page.first + page.page->listed <= count; })) {
    return std::ssize(seen.ids) == count ? std::optional(seen) : std::nullopt;
  }
  if (!placed.empty()) return reaches_a_last_page(placed) ? std::optional(seen) : std::nullopt;
  // Pages that say nothing of their place: only a short first page that is all there is, of a
  // listing that never ran over a page, whose last page it could be.
  const Page& page = pages.front();
  if (pages.size() > 1 || !page.identity.empty() || !page.is_short() || ran_over_a_page) {
    return std::nullopt;
  }
  return seen;
}

std::optional<PlanPruner::Seen> PlanPruner::Sweep::add(Page page, double now) {
  const bool was_stale = now - last_page_at > MAX_SECONDS_BETWEEN_PAGES;
  const bool came_late = was_stale && !pages.empty();
  if (was_stale) pages.clear();
  last_page_at = now;
  numbers_from_zero = numbers_from_zero || page.asked.number == 0;
  indexes_from_zero = indexes_from_zero || page.asked.index == 0;
  ran_over_a_page = ran_over_a_page || !page.is_short();
  // A short page that says nothing of itself and came late after others would pass for a list of
  // one page. It is forgotten, so that loading it again may still end one.
  if (came_late && page.identity.empty() && page.count == 0 && page.is_short()) return std::nullopt;
  // Pages of another count are of the list before it changed. Where they say nothing of
  // themselves no later page replaces them, and they would keep every pass from being whole.
  if (page.count > 0) {
    std::erase_if(pages, [&](const Page& earlier) {
      return earlier.count > 0 && earlier.count != page.count;
    });
  }
  // A page seen again replaces its earlier self. One that says nothing of itself is known by its
  // plans: the pages of a list that stands still share none, so one that shares a plan with it was
  // itself before the list changed, or the list moved.
  if (page.identity.empty()) {
    std::erase_if(pages, [&](const Page& earlier) {
      return earlier.identity.empty() &&
             std::ranges::any_of(page.seen.ids, [&](const std::string& id) {
               return earlier.seen.ids.contains(id);
             });
    });
  }
  const auto again = std::ranges::find_if(pages, [&](const Page& earlier) {
    return !page.identity.empty() && earlier.identity == page.identity;
  });
  if (again != pages.end()) {
    *again = std::move(page);
  } else if (pages.size() < MAX_PAGES) {
    pages.push_back(std::move(page));
  } else {
    // Beyond any list that a user pages through; what it gathered proves nothing.
    pages = {std::move(page)};
  }
  std::optional<Seen> seen = whole();
  if (seen) pages.clear();
  return seen;
}

void PlanPruner::qc_prune_disappeared(Connection& sql, const Listing& listing, const PlanPage& page,
                                      const AdRows& plan_rows) {
  // Only a list of one day has a page of plans.
  if (page.ids.empty()) return;
  Page shown(page, listing.place, plan_rows);
  unmark(listing, shown.seen);
  // The platform's background queries bring empty lists, which must not wipe out a shop.
  if (listing.asked.empty() || page.bids.empty()) return;
  const std::optional<Lane> lane = lane_of(page.bids);
  if (!lane) {
    logs_.qc_prune_log(
        fmt::format("跳过未知口径 bids=[{}] shop={}", fmt::join(page.bids, ", "), listing.shop_id));
    return;
  }
  Sweep& sweep = sweeps_[{listing.shop_id, lane->word, listing.asked}];
  if (const auto seen = sweep.add(std::move(shown), clock_.now())) {
    sweep.marks = prune(sql, listing, *lane, *seen, sweep.marks);
  }
}

// A plan that any list of its day shows lives, whatever the list asked and whichever lane it is
// of now.
void PlanPruner::unmark(const Listing& listing, const Seen& shown) {
  for (auto sweep = sweeps_.lower_bound({listing.shop_id, "", ""});
       sweep != sweeps_.end() && std::get<0>(sweep->first) == listing.shop_id; ++sweep) {
    std::erase_if(sweep->second.marks, [&](const auto& mark) {
      const auto& [day, id] = mark;
      return shown.ids.contains(id) && (listing.days.contains(day) || shown.dates.contains(day));
    });
  }
}

PlanPruner::Marks PlanPruner::prune(Connection& sql, const Listing& listing, const Lane& lane,
                                    const Seen& seen, const Marks& marked) const {
  const std::string& shop_id = listing.shop_id;
  std::vector<PlanDay> vanished;
  Marks lacked;
  for (const std::string& date : seen.dates) {
    // Another account's plans are not in its list; those stored before accounts were kept may be.
    for (const Row& row : sql.query(R"(
        SELECT scope_id, scope_name, metrics FROM qc_daily
        WHERE kind='ad' AND shop_id=? AND stat_date=? AND scope='ad' AND aavid IN ('', ?))",
                                    shop_id, date, listing.account)) {
      // Only plan lists give a bid type, so the products and videos filed beside plans stay.
      if (seen.ids.contains(row.text(0)) ||
          stored_metrics(row.text(2))["bid_type"] != Json(lane.bid_type)) {
        continue;
      }
      std::pair mark{date, row.text(0)};
      if (marked.contains(mark)) {
        vanished.push_back({date, row.text(0), row.text(1)});
      } else {
        lacked.insert(std::move(mark));
      }
    }
  }
  if (vanished.empty()) return lacked;
  remove_plan_days(sql, shop_id, lane.word, vanished, clock_.time_text());
  logs_.qc_prune_log(fmt::format("shop={} 口径={} 日期=['{}'] 删 {} 行: {}", shop_id, lane.word,
                                 fmt::join(seen.dates, "', '"), vanished.size(),
                                 names_for_log(vanished)));
  return lacked;
}

}  // namespace tesmar::store
