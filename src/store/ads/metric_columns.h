// The day, window and history tables each hold a row's metrics twice: eight of them in columns of
// their own, and all of them as JSON.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace tesmar::store {

constexpr std::string_view METRIC_COLUMNS =
    "cost,impressions,clicks,conversions,orders,gmv,roi,visitors,metrics";

// The values of those columns.
std::vector<Json> metric_values(const JsonObject& metrics);

// Writes a row under its key. Binds the key, the name, the metric values, the time and then the
// `kept` columns. Reports do not name their plans, so an empty name keeps the stored one, and so
// does an empty value of a kept column.
std::string upsert_statement(std::string_view table, std::string_view key_columns,
                             std::initializer_list<std::string_view> kept = {});

// What a `metrics` column holds, "" being an empty object; nothing when it is no JSON.
std::optional<Json> parse_metrics(std::string_view text);
// The same, but whatever is no object counts as an empty one.
JsonObject stored_metrics(std::string_view text);

}  // namespace tesmar::store
