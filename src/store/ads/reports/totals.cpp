/*
 * Reads the figures of one row from its columns and its JSON, and adds such rows up in Totals. A
 * missing figure stays empty in Figures and counts as 0 in a plain sum. Ratios cannot be summed,
 * so each goes through a WeightedRatio, which collects ratio times spend and divides by the spend
 * of the Totals only when shown. Every row therefore has to be added before the show functions are
 * called.
 */
#include "store/ads/reports/totals.h"

#include "base/json_members.h"
#include "base/number.h"
#include "store/ads/parsing/values.h"
#include "store/ads/reports/selection.h"

namespace tesmar::store {
namespace {

// `member(i)` is the JSON's member DAY_MEMBERS[i].
template <class Member>
void take_figure_members(Figures& figures, const Member& member) {
  // The indices follow the order of FIGURE_MEMBER_NAMES, with which DAY_MEMBERS begins. Reordering
  // those names alone would put values into the wrong figures.
  figures.net_gmv = number_of(member(0));
  figures.net_orders = number_of(member(1));
  figures.net_roi = number_of(member(2));
  figures.refund_1h = number_of(member(3));
  if (const Json& own = member(4); !own.is_null()) figures.roi = number_of(own);
}

}  // namespace

Figures Figures::from_columns(const Row& row) {
  const auto figure = [&](ReportColumn column) { return row.number(column); };
  return {figure(COST_COLUMN),        figure(IMPRESSIONS_COLUMN), figure(CLICKS_COLUMN),
          figure(CONVERSIONS_COLUMN), figure(ORDERS_COLUMN),      figure(GMV_COLUMN),
          figure(ROI_COLUMN),         figure(VISITORS_COLUMN)};
}

Figures Figures::from_metrics(const JsonObject& metrics) {
  const auto figure = [&](std::string_view name) { return number_of(metrics[name]); };
  Figures figures{figure("cost"),   figure("impressions"), figure("clicks"), figure("conversions"),
                  figure("orders"), figure("gmv"),         figure("roi"),    figure("visitors")};
  figures.add_net_figures(metrics);
  return figures;
}

void Figures::add_net_figures(const JsonObject& metrics) {
  take_figure_members(*this, [&](size_t i) -> const Json& { return metrics[DAY_MEMBERS[i]]; });
}

void WeightedRatio::add(std::optional<double> ratio, double cost) {
  // A row without the ratio or without spend leaves the sum unset, so that over can tell an
  // unknown ratio from one of 0.
  if (ratio && cost > 0) weighted_sum_ = weighted_sum_.value_or(0) + *ratio * cost;
}

std::optional<double> WeightedRatio::over(double total_cost) const {
  // With a ratio of 2 on a spend of 100, and a spend of 300 without a ratio, this is 200 / 400 =
  // 0.5.
  if (weighted_sum_ && total_cost > 0) return round_to(*weighted_sum_ / total_cost, 4);
  return std::nullopt;
}

void Totals::add(const Figures& row) {
  const double spend = row.cost.value_or(0);
  cost += spend;
  impressions += row.impressions.value_or(0);
  clicks += row.clicks.value_or(0);
  conversions += row.conversions.value_or(0);
  orders += row.orders.value_or(0);
  gmv += row.gmv.value_or(0);
  visitors += row.visitors.value_or(0);
  net_gmv += row.net_gmv.value_or(0);
  net_orders += row.net_orders.value_or(0);
  roi.add(row.roi, spend);
  net_roi.add(row.net_roi, spend);
  refund_1h.add(row.refund_1h, spend);
}

std::optional<double> Totals::shown_net_gmv() const {
  // The test comes before the rounding: a sum of 0.001 is shown as 0, not as unknown.
  return net_gmv == 0 ? std::nullopt : std::optional(round_to(net_gmv, 2));
}

std::optional<int64_t> Totals::shown_net_orders() const {
  return net_orders == 0 ? std::nullopt : truncate_to_int(net_orders);
}

void Totals::show_ratios(JsonObject& report) const {
  report.set("roi", roi.over(cost));
  report.set("net_roi", net_roi.over(cost));
  report.set("refund_1h", refund_1h.over(cost));
}

Figures Figures::from_day(const Row& day, std::span<Json> members) {
  Figures figures = from_columns(day);
  // The length of `members` decides how many keys are read, so it must not exceed that of
  // DAY_MEMBERS.
  const std::span<const std::string_view> keys(DAY_MEMBERS.data(), members.size());
  if (read_json_members(day.view(METRICS_COLUMN), keys, members) == JsonShape::other) {
    figures.roi.reset();
  }
  take_figure_members(figures, [&](size_t i) -> const Json& { return members[i]; });
  return figures;
}

}  // namespace tesmar::store
