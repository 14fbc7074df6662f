/*
 * Translates a row's metrics between their JSON form and the table columns, and builds the upsert
 * that writes them. The order of METRIC_COLUMNS, of metric_values and of the bound values must
 * agree, since placeholders are matched by position alone.
 */
#include "store/ads/metric_columns.h"

#include <iterator>

#include <fmt/format.h>

#include "base/text.h"
#include "platform/sqlite.h"

namespace tesmar::store {

std::vector<Json> metric_values(const JsonObject& metrics) {
  return {metrics["cost"],        metrics["impressions"], metrics["clicks"],
          metrics["conversions"], metrics["orders"],      metrics["gmv"],
          metrics["roi"],         metrics["visitors"],    dump_json(metrics)};
}

std::string upsert_statement(std::string_view table, std::string_view key_columns,
                             std::initializer_list<std::string_view> kept) {
  std::vector<std::string_view> names{"scope_name"};
  names.insert(names.end(), kept);
  // These names are split again to count the placeholders: six key columns and nothing kept give 6
  // + 1 + 9 + 1 = 17.
  std::string columns = fmt::format("{},scope_name,{},updated_at", key_columns, METRIC_COLUMNS);
  for (std::string_view column : kept) fmt::format_to(std::back_inserter(columns), ",{}", column);
  // SQLite needs a unique index over exactly the key columns for this conflict target. The metric
  // assignments are spelled out, so a column added to METRIC_COLUMNS is not updated until it is
  // added here too.
  return fmt::format(R"(
      INSERT INTO {}({}) VALUES({}) ON CONFLICT({}) DO UPDATE SET
        {}, cost=excluded.cost, impressions=excluded.impressions, clicks=excluded.clicks,
        conversions=excluded.conversions, orders=excluded.orders, gmv=excluded.gmv,
        roi=excluded.roi, visitors=excluded.visitors, metrics=excluded.metrics,
        updated_at=excluded.updated_at)",
                     table, columns, placeholders(split(columns, ",").size()), key_columns,
                     keep_unless_empty(names));
}

std::optional<Json> parse_metrics(std::string_view text) {
  return try_parse_json(text.empty() ? "{}" : text);
}

JsonObject stored_metrics(std::string_view text) {
  std::optional<Json> metrics = parse_metrics(text);
  return metrics && metrics->is_object() ? std::move(metrics->as_object()) : JsonObject();
}

}  // namespace tesmar::store
