/*
 * Finds an account's summary card inside a nested response and turns its figures into one dateless
 * row. Both parsers settle for the first card that their search meets and return nothing when it
 * yields no usable metrics, without trying a later one. The plan-list card gets the default date,
 * while the statistics card leaves the date empty.
 */
#include "store/ads/parsing/account_rows.h"

#include <algorithm>

#include "store/ads/parsing/metric_names.h"
#include "store/ads/parsing/walk.h"
#include "store/ads/words.h"

namespace tesmar::store {
namespace {

// The card lies near the top, so the long lists beside it are not searched in full.
constexpr int TOTALS_DEPTH = 8;
constexpr size_t TOTALS_LIST_ITEMS = 20;

bool has_value(const JsonObject::Member& cell) {
  return std::ranges::any_of(cell.value.members(), [](const JsonObject::Member& member) {
    return is_key(member.key, "value");
  });
}

// Checks a node's own members before going deeper, then follows each member in turn and at last
// the items of a list. A card needs two cells with a value, so a `Totals` of plain numbers is
// passed over. The result points into the body and is valid only as long as that is.
const JsonObject* find_totals(const Json& node, int depth) {
  if (depth > TOTALS_DEPTH) return nullptr;
  for (const auto& [key, value] : node.members()) {
    if (is_key(key, "totals") && std::ranges::count_if(value.members(), has_value) >= 2) {
      return &value.as_object();
    }
  }
  for (const auto& [key, value] : node.members()) {
    if (const JsonObject* totals = find_totals(value, depth + 1)) return totals;
  }
  const JsonArray& items = node.items();
  for (size_t i = 0; i < std::min(items.size(), TOTALS_LIST_ITEMS); ++i) {
    if (const JsonObject* totals = find_totals(items[i], depth + 1)) return totals;
  }
  return nullptr;
}

// An empty result means that the key is not in this table.
std::string_view totals_metric(std::string_view key) {
  if (is_key(key, "stat_cost_for_roi2")) return "cost";
  if (is_key(key, "total_prepay_and_pay_order_roi2")) return "roi";
  if (is_key(key, "total_pay_order_gmv_include_coupon_for_roi2")) return "gmv";
  if (is_key(key, "total_order_settle_count_for_roi2_1h")) return "orders";
  return "";
}

}  // namespace

std::optional<AdRow> qc_pmc_summary_row(const Json& body, const std::string& default_date,
                                        std::string_view name) {
  const JsonObject* card = nullptr;
  // The walk goes on after a hit, so the check of `card` is what keeps the first one.
  iter_flat(body, [&](std::string_view key, const Json& value) {
    if (!card && value.is_object() && is_key(key, "totalmetrics")) card = &value.as_object();
  });
  if (!card) return std::nullopt;
  JsonObject metrics = canonical_metrics(object_under(*card, "metrics"));
  if (metrics.empty()) return std::nullopt;
  return AdRow{.date = default_date,
               .name = std::string(name),
               .metrics = std::move(metrics),
               .dateless = true,
               .src = "pmc"};
}

std::optional<AdRow> qc_stat_totals_row(const Json& body) {
  const JsonObject* totals = find_totals(body, 0);
  if (!totals) return std::nullopt;
  JsonObject metrics = canonical_metrics(*totals, totals_metric);
  if (!metrics.contains("cost")) return std::nullopt;
  return AdRow{.name = std::string(ACCOUNT_TOTAL_NAME),
               .metrics = std::move(metrics),
               .dateless = true,
               .src = "statq"};
}

}  // namespace tesmar::store
