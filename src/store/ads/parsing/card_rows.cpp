/*
 * Gathers the metric cards of a body into a single row, walking its objects and reading each
 * member that has the nested figure of a card. A card's key, in lower case, is matched against the
 * metric aliases, and the order of the walk decides which value a metric keeps.
 */
#include "store/ads/parsing/card_rows.h"

#include <algorithm>

#include "base/number.h"
#include "base/text.h"
#include "store/ads/parsing/metric_names.h"
#include "store/ads/parsing/values.h"
#include "store/ads/parsing/walk.h"

namespace tesmar::store {
namespace {

constexpr double AMOUNT_UNIT = 3;
constexpr double SKIPPED_UNIT = 6;
constexpr double QC_COMPASS_AMOUNT_DIVISOR = 100;

// The figure lies at index_value.value and holds a value and a unit. With unit 3, 12345 becomes
// 123.45; unit 6 gives nothing, and a missing or other unit leaves the number as it is.
std::optional<double> card_number(const JsonObject& card) {
  const JsonObject& figure = object_under(object_under(card, "index_value"), "value");
  const std::optional<double> number = qc_num(figure["value"]);
  const std::optional<double> unit = number_of(figure["unit"]);
  if (!number || unit == SKIPPED_UNIT) return std::nullopt;
  return unit == AMOUNT_UNIT ? round_to(*number / QC_COMPASS_AMOUNT_DIVISOR, 4) : *number;
}

// One card fills several metrics if they share its alias; a card that matches none survives only
// under its raw_ name.
void add_card(JsonObject& metrics, const std::string& index, double number) {
  const auto add = [&](std::string_view name) {
    if (!metrics.contains(name)) metrics.set(name, number);
  };
  for (const MetricKeys& metric : qc_metric_keys()) {
    if (std::ranges::find(metric.aliases, index) != metric.aliases.end()) add(metric.name);
  }
  add("raw_" + index);
}

}  // namespace

std::optional<AdRow> qc_card_rows(const Json& body, const std::string& default_date) {
  JsonObject metrics;
  each_object(body, USUAL_WALK_DEPTH, [&](const JsonObject& node) {
    for (const auto& [index, card] : node) {
      if (!card.is_object()) continue;
      if (const auto number = card_number(card.as_object())) {
        add_card(metrics, to_lower(index), *number);
      }
    }
    return Walk::inside;
  });
  if (metrics.empty()) return std::nullopt;
  return AdRow{.date = default_date,
               .id_kind = IdKind::card,
               .name = "罗盘核心指标",
               .metrics = std::move(metrics),
               .dateless = true};
}

}  // namespace tesmar::store
