#pragma once

#include <string>
#include <vector>

#include "base/time.h"
#include "platform/sqlite.h"
#include "store/ads/words.h"

namespace tesmar::store {

// The days of a report, from bounds in any form of date, put in order. One that is missing or
// unreadable is that of the week that ends today.
DateWindow report_window(std::string_view from, std::string_view to, const Clock& clock);

// Which stored rows a report is about.
class Selection {
 public:
  // The day rows within the window. An empty shop id means all shops.
  static Selection days(std::string_view kind, std::string_view shop_id, const DateWindow& window);
  // The totals stored for exactly that window.
  static Selection totals(std::string_view kind, std::string_view shop_id,
                          const DateWindow& window);

  // Narrowed by a fixed piece of SQL and the values of its "?".
  Selection where(std::string_view condition, const std::vector<Json>& values = {}) const;
  Selection in_scope(std::string_view scope) const { return where("scope=?", {scope}); }

  // Each row has the columns of ReportColumn.
  [[nodiscard]] Rows read(Connection& sql, std::string_view order = "") const;
  // Only those columns, for a walk that needs few of them.
  [[nodiscard]] Rows read_columns(Connection& sql, std::string_view columns,
                                  std::string_view order) const;

 private:
  Selection(std::string own_columns, std::string source, std::vector<Json> values)
      : own_columns_(std::move(own_columns)),
        source_(std::move(source)),
        values_(std::move(values)) {}
  Selection of_shop(std::string_view shop_id) const;

  std::string own_columns_;  // those of ReportColumn after the rowid
  std::string source_;       // FROM and WHERE
  std::vector<Json> values_;
};

// Day rows again, up to their ROWID_COLUMN: one, or several in any order.
[[nodiscard]] Rows read_day(Connection& sql, int64_t rowid);
[[nodiscard]] Rows read_days(Connection& sql, const std::vector<int64_t>& rowids);

enum ReportColumn {
  COST_COLUMN,
  IMPRESSIONS_COLUMN,
  CLICKS_COLUMN,
  CONVERSIONS_COLUMN,
  ORDERS_COLUMN,
  GMV_COLUMN,
  ROI_COLUMN,
  VISITORS_COLUMN,
  METRICS_COLUMN,
  SHOP_COLUMN,
  SCOPE_COLUMN,
  SCOPE_ID_COLUMN,
  NAME_COLUMN,
  ROWID_COLUMN,
  DATE_COLUMN,  // of a window, its first day
  UPDATED_COLUMN,
};

}  // namespace tesmar::store
