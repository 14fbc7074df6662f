#pragma once

#include <map>
#include <set>

#include "platform/sqlite.h"
#include "store/ads/logs.h"
#include "store/ads/parsing/plan_rows.h"

namespace tesmar::store {

// A deleted plan just stops appearing in the platform's list, and its rows would stay. This follows
// the user's sweep through the pages of a list, and at its end removes the rows of the plans that
// no page had. Cost-controlled and volume plans are listed apart, so each lane has its own sweep.
// The caller holds the store's lock.
class PlanPruner {
 public:
  PlanPruner(const AdLogs& logs, Clock clock) : logs_(logs), clock_(std::move(clock)) {}

  // Takes one page of one day's list. Works in the caller's transaction.
  void qc_prune_disappeared(Connection& sql, const std::string& shop_id, const PlanPage& page,
                            const AdRows& plan_rows);

 private:
  struct Lane;
  struct Listing {
    std::set<std::string> ids;
    std::set<std::string> dates;
  };
  struct Sweep {
    Listing so_far;
    double last_page_at = 0;
    std::set<std::string> closing_ids;  // of the last page of the latest sweep that had several

    // The whole list, when this page is known to complete it.
    std::optional<Listing> add(const PlanPage& page, const AdRows& plan_rows, double now);
  };

  static std::optional<Lane> lane_of(const std::set<int64_t>& bids);
  void prune(Connection& sql, const std::string& shop_id, const Lane& lane,
             const Listing& listing) const;

  const AdLogs& logs_;
  const Clock clock_;
  std::map<std::pair<std::string, std::string_view>, Sweep> sweeps_;  // by shop and lane
};

}  // namespace tesmar::store
