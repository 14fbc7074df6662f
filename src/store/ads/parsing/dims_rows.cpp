/*
 * Collects account and plan rows from a statistics report by walking its objects. An entry with
 * both `Dimensions` and `Metrics` is parsed and not entered further; any other object is tried for
 * a `Totals` card and then searched inside. Account rows pass through one function that derives
 * missing figures, and those without a day borrow the default date until the whole body has shown
 * whether that holds.
 */
#include "store/ads/parsing/dims_rows.h"

#include <algorithm>

#include "base/number.h"
#include "base/text.h"
#include "store/ads/parsing/metric_names.h"
#include "store/ads/parsing/values.h"
#include "store/ads/parsing/walk.h"
#include "store/ads/words.h"

namespace tesmar::store {
namespace {

constexpr int REPORT_DEPTH = 14;
constexpr size_t MIN_TOTALS_CELLS = 3;

// Works out what the platform's own summary card shows but does not send.
void finalize_account(JsonObject& metrics) {
  // For an account this amount does include the coupons.
  if (!metrics.contains("gmv") && metrics.contains("gmv_no_coupon")) {
    metrics.set("gmv", metrics.take("gmv_no_coupon"));
  }
  // Read only after the step above, so that an amount moved to gmv counts here too. With gmv 300
  // and cost 120, roi becomes 2.5.
  const std::optional<double> gmv = number_of(metrics["gmv"]);
  const double cost = number_of(metrics["cost"]).value_or(0);
  if (!metrics.contains("roi") && gmv && cost > 0) metrics.set("roi", round_to(*gmv / cost, 4));

  if (metrics.contains("refund_1h")) return;
  const double settled = number_of(metrics["settle_rate"]).value_or(0);
  const std::optional<double> refunded = number_of(metrics["refund_gmv_1h"]);
  // A settle rate of 92.5 gives a refund rate of 7.5. At 0, 100 or beyond, the amounts are used
  // instead: 30 refunded of 400 is also 7.5.
  if (settled > 0 && settled < 100) {
    metrics.set("refund_1h", round_to(100 - settled, 2));
  } else if (refunded && gmv && *gmv != 0) {
    metrics.set("refund_1h", round_to(*refunded / *gmv * 100, 2));
  }
}

AdRow account_row(JsonObject metrics, const std::string& day, const std::string& default_date) {
  finalize_account(metrics);
  return {.date = day.empty() ? default_date : day,
          .name = std::string(ACCOUNT_TOTAL_NAME),
          .metrics = std::move(metrics),
          .dateless = day.empty(),
          .src = "pmc"};
}

std::optional<AdRow> parse_row(const JsonObject& entry, const std::string& default_date) {
  if (!entry["Dimensions"].is_object()) return std::nullopt;
  std::string day;
  std::string ad_id;
  for (const auto& [name, cell] : entry["Dimensions"].as_object()) {
    // An hour's figures would overwrite those of its day.
    if (contains(to_lower(name), "hour")) return std::nullopt;
    // The first dimension that reads as a date gives the day, whatever its name.
    if (day.empty()) day = qc_date(cell_text(cell));
    if (ad_id.empty() && is_ad_id_key(name)) ad_id = first_chars(cell_text(cell), AD_ID_LENGTH);
  }
  JsonObject metrics = canonical_metrics(entry["Metrics"].members());
  if (metrics.empty()) return std::nullopt;
  if (ad_id.empty()) return account_row(std::move(metrics), day, default_date);
  // Unlike an account row, a plan row does not borrow the default date.
  if (day.empty()) return std::nullopt;
  return AdRow{.date = day, .id = ad_id, .id_kind = IdKind::ad, .metrics = std::move(metrics)};
}

std::optional<AdRow> account_from_totals(const JsonObject& totals,
                                         const std::string& default_date) {
  const auto is_cell = [](const JsonObject::Member& member) { return member.value.is_object(); };
  // An object without `Totals` arrives here empty and fails the size check.
  if (totals.size() < MIN_TOTALS_CELLS || !std::ranges::all_of(totals, is_cell)) {
    return std::nullopt;
  }
  JsonObject metrics = canonical_metrics(totals);
  if (metrics.empty()) return std::nullopt;
  return account_row(std::move(metrics), "", default_date);
}

}  // namespace

AdRows qc_dims_rows(const Json& body, const std::string& default_date) {
  AdRows rows;
  each_object(body, REPORT_DEPTH, [&](const JsonObject& node) {
    const bool is_entry = node.contains("Dimensions") && node.contains("Metrics");
    std::optional<AdRow> row = is_entry
                                   ? parse_row(node, default_date)
                                   : account_from_totals(node["Totals"].members(), default_date);
    if (row) rows.push_back(std::move(*row));
    return is_entry ? Walk::past : Walk::inside;
  });
  // A total over other days is not the default date's.
  if (std::ranges::any_of(rows, [&](const AdRow& row) { return row.date != default_date; })) {
    std::erase_if(rows, [](const AdRow& row) { return row.dateless; });
  }
  return rows;
}

}  // namespace tesmar::store
