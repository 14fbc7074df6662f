// The arithmetic of the reports. Rows are added in the order given, and only results are rounded.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "platform/sqlite.h"
#include "store/ads/words.h"

namespace tesmar::store {

constexpr auto FIGURE_MEMBER_NAMES =
    std::to_array<std::string_view>({"net_gmv", "net_orders", "net_roi", "refund_1h", "roi"});
constexpr size_t FIGURE_MEMBERS = FIGURE_MEMBER_NAMES.size();
// The members of a day row's JSON that the reports read: first those of the net figures and the
// ROI, then the plan's settings.
constexpr auto DAY_MEMBERS = [] {
  std::array<std::string_view, FIGURE_MEMBERS + DELIVERY_SETTINGS.size()> members;
  std::ranges::copy(DELIVERY_SETTINGS, std::ranges::copy(FIGURE_MEMBER_NAMES, members.begin()).out);
  return members;
}();
using DayMembers = std::array<Json, DAY_MEMBERS.size()>;

// One row's figures. Nothing is not 0: it is a figure that the page did not send.
struct Figures {
  using Figure = std::optional<double>;
  Figure cost, impressions, clicks, conversions, orders, gmv, roi, visitors;
  Figure net_gmv, net_orders, net_roi, refund_1h;  // these have no column

  static Figures from_columns(const Row& row);
  // Of a stored day row, whose JSON's first `members.size()` DAY_MEMBERS, at least
  // FIGURE_MEMBERS, are left in `members`. JSON that is no object gives none, and takes the ROI.
  static Figures from_day(const Row& day, std::span<Json> members);
  static Figures from_metrics(const JsonObject& metrics);

  // Takes from `metrics` the figures that have no column, and the ROI when it has one.
  void add_net_figures(const JsonObject& metrics);
};

// A ratio over several rows: weighted by spend, and divided by the spend of all of them, also of
// those that lack it.
class WeightedRatio {
 public:
  void add(std::optional<double> ratio, double cost);
  // To four places; nothing when no row with a spend had it.
  std::optional<double> over(double total_cost) const;

 private:
  std::optional<double> weighted_sum_;
};

struct Totals {
  double cost = 0, impressions = 0, clicks = 0, conversions = 0, orders = 0, gmv = 0, visitors = 0;
  double net_gmv = 0, net_orders = 0;
  WeightedRatio roi, net_roi, refund_1h;

  void add(const Figures& row);

  // A net sum of 0 is shown as unknown.
  std::optional<double> shown_net_gmv() const;
  std::optional<int64_t> shown_net_orders() const;
  // Appends `roi`, `net_roi` and `refund_1h`.
  void show_ratios(JsonObject& report) const;
};

}  // namespace tesmar::store
