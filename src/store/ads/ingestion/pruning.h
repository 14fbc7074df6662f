#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/sqlite.h"
#include "store/ads/logs.h"
#include "store/ads/parsing/plan_rows.h"
#include "store/ads/parsing/request.h"

namespace tesmar::store {

// A deleted plan just stops appearing in the platform's list, and its rows would stay. This follows
// the user's sweep through the pages of a list, and at its end marks the plans that no page had. A
// sweep counts the pages of one listing only: of one shop and one lane, asked for alike but for the
// page and its size, naming its one day and no search or other filter. Any other page neither ends
// nor restarts it. A live plan must never go, so a sweep ends only where its pages prove the list
// whole and standing still. Yet a plan created or deleted between two pages changes the list in a
// way that no page can show, and may hide a live plan from one sweep; so a plan goes only once
// the next whole sweep of its listing lacks it too, and any list of its day that shows it unmarks
// it. Marks live here, not in the store: a restart forgets them and costs only a later removal.
// The caller holds the store's lock.
class PlanPruner {
 public:
  PlanPruner(const AdLogs& logs, Clock clock) : logs_(logs), clock_(std::move(clock)) {}

  struct Listing {
    std::string shop_id;
    std::string account;         // whose list it is; "" when the page does not say
    std::string asked;           // "" when the page is of no whole list
    PagePlace place;             // as the request says
    std::set<std::string> days;  // whose lists the page may be of
  };

  // Takes one page of one day's list. Works in the caller's transaction.
  void qc_prune_disappeared(Connection& sql, const Listing& listing, const PlanPage& page,
                            const AdRows& plan_rows);

 private:
  struct Lane;
  // A day and a plan that a whole sweep lacked.
  using Marks = std::set<std::pair<std::string, std::string>>;
  struct Seen {
    std::set<std::string> ids;
    std::set<std::string> dates;
    void add(const Seen& more);
  };
  // One page as it came: where it lies, a later page of its listing may tell.
  struct Page {
    Page(const PlanPage& answer, const PagePlace& asked, const AdRows& plan_rows);
    bool is_short() const { return listed < size; }

    Seen seen;                       // with the plans of its figures
    std::vector<std::string> order;  // its plans as listed
    int64_t listed = 0;              // plans
    int64_t size = 0;
    int64_t count = 0;            // of the plans of the list; 0 when it does not say
    int64_t answered_number = 0;  // from 1; 0 when the answer does not say
    PagePlace asked;
    std::string identity;  // "" when nothing tells it from another page
  };
  struct Placed {
    int64_t first;  // the place of its first plan, from 0
    const Page* page;
  };
  // The pages of one listing so far, and how it numbers them.
  struct Sweep {
    std::vector<Page> pages;
    double last_page_at = 0;
    bool numbers_from_zero = false;  // once it asked for a page 0
    bool indexes_from_zero = false;
    // Once a page of it was full: a short page that says nothing of itself may be its last.
    bool ran_over_a_page = false;
    Marks marks;  // by its last whole pass

    // The whole list, when this page is known to complete it.
    std::optional<Seen> add(Page page, double now);

   private:
    std::optional<int64_t> place(const Page& page) const;
    std::optional<Seen> whole() const;
    static bool moved(const std::vector<Placed>& placed, const std::vector<const Page*>& unplaced);
    static bool reaches_a_last_page(const std::vector<Placed>& placed);
  };

  static std::optional<Lane> lane_of(const std::set<int64_t>& bids);
  // Clears the shop's marks of the plans that a page shows, on the days that it may be of.
  void unmark(const Listing& listing, const Seen& shown);
  // Removes the plans that the sweep lacks and were marked, and returns the others that it lacks.
  Marks prune(Connection& sql, const Listing& listing, const Lane& lane, const Seen& seen,
              const Marks& marked) const;

  const AdLogs& logs_;
  const Clock clock_;
  std::map<std::tuple<std::string, std::string_view, std::string>, Sweep> sweeps_;
};

}  // namespace tesmar::store
