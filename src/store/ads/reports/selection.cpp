/*
 * Turns a report's dates, kind and shop into SQL over the stored day rows and window totals. A
 * Selection gathers its FROM and WHERE text along with the values to bind, and queries only when
 * read. Callers pick columns by ReportColumn, except after read_columns, which has an order of its
 * own.
 */
#include "store/ads/reports/selection.h"

#include <fmt/format.h>

#include "store/ads/metric_columns.h"
#include "store/ads/parsing/values.h"

namespace tesmar::store {
namespace {

// Both ends count, so six days back make a week: today the 10th gives the 4th to the 10th.
constexpr double DEFAULT_SPAN = 6 * SECONDS_PER_DAY;

// The order is that of ReportColumn, so METRIC_COLUMNS has to supply its first nine.
std::string select_statement(std::string_view rest) {
  return fmt::format("SELECT {},shop_id,scope,scope_id,scope_name,rowid{}", METRIC_COLUMNS, rest);
}

}  // namespace

DateWindow report_window(std::string_view from, std::string_view to, const Clock& clock) {
  DateWindow window{qc_date(from), qc_date(to)};
  if (window.to.empty()) window.to = clock.today();
  // Counts back from today even if an end was given. With today the 20th and an end on the 1st,
  // the start is the 14th, and the swap makes it the 1st to the 14th.
  if (window.from.empty()) window.from = format_time(clock.now() - DEFAULT_SPAN, DATE_FORMAT);
  if (window.from > window.to) std::swap(window.from, window.to);
  return window;
}

Selection Selection::days(std::string_view kind, std::string_view shop_id,
                          const DateWindow& window) {
  return Selection("stat_date,updated_at", "FROM qc_daily WHERE kind=?", {kind})
      .where("stat_date>=? AND stat_date<=?", {window.from, window.to})
      .of_shop(shop_id);
}

Selection Selection::totals(std::string_view kind, std::string_view shop_id,
                            const DateWindow& window) {
  return Selection("date_from,updated_at", "FROM qc_range WHERE kind=?", {kind})
      .where("date_from=? AND date_to=?", {window.from, window.to})
      .of_shop(shop_id);
}

Selection Selection::where(std::string_view condition, const std::vector<Json>& values) const {
  // Text and values grow together, so each "?" meets its own value. The original stays as it was,
  // for other narrowings.
  Selection narrower(own_columns_, fmt::format("{} AND {}", source_, condition), values_);
  narrower.values_.insert(narrower.values_.end(), values.begin(), values.end());
  return narrower;
}

Selection Selection::of_shop(std::string_view shop_id) const {
  return shop_id.empty() ? *this : where("shop_id=?", {shop_id});
}

Rows Selection::read(Connection& sql, std::string_view order) const {
  return sql.query(select_statement(fmt::format(",{} {} {}", own_columns_, source_, order)),
                   values_);
}

Rows Selection::read_columns(Connection& sql, std::string_view columns,
                             std::string_view order) const {
  return sql.query(fmt::format("SELECT {} {} {}", columns, source_, order), values_);
}

Rows read_days(Connection& sql, const std::vector<int64_t>& rowids) {
  // All rowids are bound as one JSON array, so the statement is the same for any number of them.
  static const std::string statement =
      select_statement(" FROM qc_daily WHERE rowid IN (SELECT value FROM json_each(?))");
  return sql.query(statement, dump_json(JsonArray(rowids.begin(), rowids.end())));
}

Rows read_day(Connection& sql, int64_t rowid) {
  static const std::string statement = select_statement(" FROM qc_daily WHERE rowid=?");
  return sql.query(statement, rowid);
}

}  // namespace tesmar::store
