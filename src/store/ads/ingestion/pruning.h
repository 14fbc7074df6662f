#pragma once

#include <map>
#include <set>
#include <tuple>

#include "platform/sqlite.h"
#include "store/ads/logs.h"
#include "store/ads/parsing/plan_rows.h"
#include "store/ads/parsing/request.h"

namespace tesmar::store {

// A deleted plan just stops appearing in the platform's list, and its rows would stay. This follows
// the user's sweep through the pages of a list, and at its end removes the rows of the plans that
// no page had. A sweep counts the pages of one listing only: of one shop and one lane, asked for
// alike but for the page and its size, naming the day and no search or other filter. Any other
// page neither ends nor restarts it. The caller holds the store's lock.
class PlanPruner {
 public:
  PlanPruner(const AdLogs& logs, Clock clock) : logs_(logs), clock_(std::move(clock)) {}

  struct Listing {
    std::string shop_id;
    std::string account;  // whose list it is; "" when the page does not say
    std::string asked;    // "" when the page is of no whole list
    PagePlace place;      // as the request says
  };

  // Takes one page of one day's list. Works in the caller's transaction.
  void qc_prune_disappeared(Connection& sql, const Listing& listing, const PlanPage& page,
                            const AdRows& plan_rows);

 private:
  struct Lane;
  struct Seen {
    std::set<std::string> ids;
    std::set<std::string> dates;
    void add(const Seen& more);
  };
  // Of a page whose place in the list is known.
  struct Placed {
    Seen seen;
    int64_t listed = 0;  // plans
  };
  // The pages of one sweep so far.
  struct Gathered {
    std::map<std::pair<int64_t, int64_t>, Placed> placed;  // by the place of its first plan, size
    Seen unplaced;
    int64_t count = 0;  // of the plans of the list, when a page said

    Seen all() const;
    bool count_fits(const Seen& whole) const;
    bool reaches_a_last_page() const;
  };
  struct Page;
  struct Sweep {
    Gathered so_far;
    double last_page_at = 0;
    std::set<std::string> closing_ids;  // of the last page of the latest unplaced sweep

    // The whole list, when this page is known to complete it.
    std::optional<Seen> add(const Page& page, const AdRows& plan_rows, double now);
  };

  static std::optional<Lane> lane_of(const std::set<int64_t>& bids);
  void prune(Connection& sql, const Listing& listing, const Lane& lane, const Seen& seen) const;

  const AdLogs& logs_;
  const Clock clock_;
  std::map<std::tuple<std::string, std::string_view, std::string>, Sweep> sweeps_;
};

}  // namespace tesmar::store
