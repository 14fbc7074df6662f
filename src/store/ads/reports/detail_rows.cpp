/*
 * Builds the detail table for one kind of data over one window of dates. Ad rows come from the
 * page as last displayed, else from the totals stored for exactly that window, else from the sum
 * of the stored days. Summing takes two passes: a light one ranks the lines by spend, and a second
 * reads in full only the days of the lines that are kept. Ad rows then get a product picture,
 * looked up by name. Data of any other kind is listed day by day.
 */
#include "store/ads/reports/detail_rows.h"

#include <algorithm>
#include <array>
#include <span>
#include <unordered_map>

#include <fmt/format.h>

#include "base/error.h"
#include "base/number.h"
#include "store/ads/metric_columns.h"
#include "store/ads/parsing/values.h"
#include "store/ads/reports/selection.h"
#include "store/ads/reports/totals.h"

namespace tesmar::store {
namespace {

// In the order of ReportColumn.
constexpr std::array SHOWN_COLUMNS{"cost", "impressions", "clicks", "conversions", "orders", "gmv"};

// Any other word filters nothing.
bool is_scope_filter(std::string_view scope) {
  return scope == "account" || scope == "campaign" || scope == "ad" || scope == "overview" ||
         scope == "product";
}

// The name and the id each take a "?", so the pattern is bound twice: "shoe" gives "%shoe%" for
// both. The parentheses matter, since Selection joins its conditions with AND and a bare OR would
// let in rows of other kinds, shops and dates.
Selection filtered(Selection rows, const RowsQuery& query) {
  if (is_scope_filter(query.scope)) rows = rows.in_scope(query.scope);
  if (query.q.empty()) return rows;
  const std::string pattern = "%" + query.q + "%";
  return rows.where("(scope_name LIKE ? OR scope_id LIKE ?)", {pattern, pattern});
}

template <class Line, class Cost>
void keep_costliest(std::vector<Line>& lines, size_t limit, const Cost& cost_of) {
  // Stable, so lines of equal cost keep the order in which they came.
  std::ranges::stable_sort(lines, std::greater(), cost_of);
  // The smaller size wins, so a short list is not padded: 3 lines with a limit of 200 stay 3.
  lines.resize(std::min(lines.size(), limit));
}

void copy_settings(const JsonObject& metrics, JsonObject& row) {
  for (const std::string_view name : DELIVERY_SETTINGS) {
    // A setting without a value leaves no member in the row.
    if (const Json& value = metrics[name]; !value.is_null()) row.set(name, value);
  }
}

void copy_columns(const Row& stored, JsonObject& row) {
  row.set("shop_id", stored.json(SHOP_COLUMN));
  row.set("scope", stored.json(SCOPE_COLUMN));
  row.set("scope_id", stored.json(SCOPE_ID_COLUMN));
  row.set("scope_name", stored.json(NAME_COLUMN));
  // Walks ReportColumn in step with SHOWN_COLUMNS: "cost" takes column 0 and "gmv" column 5. A
  // change to the order of one must be made in the other too.
  int column = COST_COLUMN;
  for (const char* name : SHOWN_COLUMNS) row.set(name, stored.json(column++));
}

// A missing figure stays null and does not turn into 0.
Json rounded(std::optional<double> figure, int decimals) {
  return figure ? round_to(*figure, decimals) : Json();
}

// Takes the figures by value, as the net ones from the metrics are added to this copy. Displayed
// rows start from empty figures, stored totals from those of their columns.
void finish_window_row(JsonObject& row, Figures figures, const JsonObject& metrics) {
  figures.add_net_figures(metrics);
  row.set("roi", rounded(figures.roi, 4));
  copy_settings(metrics, row);
  row.set("net_gmv", rounded(figures.net_gmv, 2));
  row.set("net_orders", figures.net_orders ? truncate_to_int(*figures.net_orders) : std::nullopt);
  row.set("net_roi", rounded(figures.net_roi, 4));
  row.set("refund_1h", rounded(figures.refund_1h, 4));
}

JsonArray displayed_rows(const WindowEntries& displayed, const RowsQuery& query) {
  const std::string wanted = to_lower(query.q);
  JsonArray rows;
  for (const auto& [key, entry] : displayed) {
    if (is_scope_filter(query.scope) && key.scope != query.scope) continue;
    // Left out only if neither the name nor the id contains the text, whatever its case.
    if (!wanted.empty() && !contains(to_lower(entry.name), wanted) &&
        !contains(to_lower(key.scope_id), wanted)) {
      continue;
    }
    JsonObject row{{"shop_id", query.shop_id},
                   {"scope", key.scope},
                   {"scope_id", key.scope_id},
                   {"scope_name", entry.name}};
    for (const char* name : SHOWN_COLUMNS) row.set(name, entry.metrics[name]);
    finish_window_row(row, {}, entry.metrics);
    rows.emplace_back(std::move(row));
  }
  // Cut only after all matching entries are in, as the costliest may come last. A row without a
  // readable cost ranks as 0.
  keep_costliest(rows, query.limit,
                 [](const Json& row) { return number_of(row["cost"]).value_or(0); });
  return rows;
}

JsonArray window_rows(AdData& ads, Connection& sql, const RowsQuery& query,
                      const DateWindow& window) {
  // For a single day, the empty result sends qc_rows straight on to the stored days.
  if (window.from == window.to) return {};
  const WindowEntries displayed = ads.display.qc_disp_get({query.kind, query.shop_id, window});
  // A displayed page settles the source even if the filter leaves none of its rows: the stored
  // totals are not tried then, and qc_rows goes on to sum the days.
  if (!displayed.empty()) return displayed_rows(displayed, query);

  JsonArray rows;
  // The database ranks and cuts these, so metrics are parsed only for rows that will be shown.
  for (const Row& stored :
       filtered(Selection::totals(query.kind, query.shop_id, window), query)
           .read(sql, fmt::format("ORDER BY cost DESC LIMIT {}", query.limit))) {
    JsonObject row;
    copy_columns(stored, row);
    finish_window_row(row, Figures::from_columns(stored),
                      stored_metrics(stored.text(METRICS_COLUMN)));
    rows.emplace_back(std::move(row));
  }
  return rows;
}

// The days of one account, plan or the like. Over all shops, their accounts make one line.
// Most lines are left out on their spend alone, so the rest of their rows is read only afterwards.
struct Line {
  // For ranking only. The cost shown is added up again from the full rows.
  double cost = 0;
  // In date order, on which summed_row relies for the first shop, the latest name and the latest
  // settings.
  std::vector<int64_t> rowids;
};

// Whole, unless the page sent fractions.
Json count(double sum) {
  // A sum of 12.0 equals its truncated value and is shown as 12, while 12.5 does not equal 12 and
  // stays as it is. A sum that has no whole value is kept too.
  const std::optional<int64_t> whole = truncate_to_int(sum);
  return whole && static_cast<double>(*whole) == sum ? Json(*whole) : Json(sum);
}

// The latest value of each setting, in the order in which they first came.
void copy_settings(DayMembers& members, JsonObject& settings) {
  for (size_t i = 0; i < DELIVERY_SETTINGS.size(); ++i) {
    // The settings follow the figures among the members, in the order of DELIVERY_SETTINGS. Their
    // values are moved out, so a day can give them only once.
    Json& value = members[FIGURE_MEMBERS + i];
    if (!value.is_null()) settings.set(DELIVERY_SETTINGS[i], std::move(value));
  }
}

// A day of a line that is shown, as read again.
struct ShownDay {
  Figures figures;
  DayMembers members;
  std::string shop_id;
  std::string name;
};
using ShownDays = std::unordered_map<int64_t, ShownDay>;  // by rowid

using RankedLines = std::vector<const std::pair<ScopeKey, Line>*>;

// Fetches the days of all kept lines with one query. The rows may come back in any order, so they
// are filed by rowid and each line picks its own.
ShownDays read_shown_days(Connection& sql, const RankedLines& shown) {
  std::vector<int64_t> rowids;
  for (const auto* line : shown) {
    rowids.insert(rowids.end(), line->second.rowids.begin(), line->second.rowids.end());
  }
  ShownDays days;
  days.reserve(rowids.size());
  for (const Row& day : read_days(sql, rowids)) {
    ShownDay& read = days[day.integer(ROWID_COLUMN)];
    // Fills read.members too, from which summed_row later takes the settings.
    read.figures = Figures::from_day(day, read.members);
    read.shop_id = day.view(SHOP_COLUMN);
    read.name = day.view(NAME_COLUMN);
  }
  return days;
}

JsonObject summed_row(const ScopeKey& key, const Line& line, ShownDays& days) {
  Totals totals;
  JsonObject settings;
  std::string first_shop;
  std::string latest_name;
  for (const int64_t rowid : line.rowids) {
    // Both reads must see the same rows: at() throws for a rowid that the second one did not
    // return.
    ShownDay& day = days.at(rowid);
    if (rowid == line.rowids.front()) first_shop = day.shop_id;
    if (!day.name.empty()) latest_name = day.name;
    totals.add(day.figures);
    copy_settings(day.members, settings);
  }
  JsonObject row{{"scope", key.scope},
                 {"scope_id", key.scope_id},
                 {"scope_name", latest_name},
                 {"shop_id", first_shop},
                 {"cost", totals.cost},
                 {"impressions", count(totals.impressions)},
                 {"clicks", count(totals.clicks)},
                 {"conversions", count(totals.conversions)},
                 {"orders", count(totals.orders)},
                 {"gmv", totals.gmv},
                 {"net_gmv", totals.shown_net_gmv()},
                 {"net_orders", totals.shown_net_orders()}};
  row.update(settings);
  totals.show_ratios(row);
  return row;
}

// All that ranking the lines reads of a day: far less than the whole row.
constexpr std::string_view RANKING_COLUMNS = "scope,scope_id,cost,rowid";
// Positions in RANKING_COLUMNS. The two must change together, or the cost would be read from
// another column.
enum RankingColumn { RANKED_SCOPE, RANKED_SCOPE_ID, RANKED_COST, RANKED_ROWID };

// In the order in which their keys first came.
class Lines {
 public:
  // Finds the line of the day's scope and id, or appends an empty one. The line break keeps the
  // parts of the key apart: without it, "a" with "bc" and "ab" with "c" would share a line. The
  // reference holds only until the next new key, which may make the vector move its lines.
  Line& operator[](const Row& day) {
    key_.assign(day.view(RANKED_SCOPE)).append("\n").append(day.view(RANKED_SCOPE_ID));
    auto known = positions_.find(key_);
    if (known == positions_.end()) {
      known = positions_.emplace(key_, lines_.size()).first;
      lines_.push_back({{day.text(RANKED_SCOPE), day.text(RANKED_SCOPE_ID)}, {}});
    }
    return lines_[known->second].second;
  }
  auto begin() const { return lines_.begin(); }
  auto end() const { return lines_.end(); }

 private:
  std::vector<std::pair<ScopeKey, Line>> lines_;
  // Holds positions rather than pointers, since lines_ may move its elements as it grows.
  std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> positions_;
  std::string key_;  // kept for its buffer
};

// With 1,000 plans of 30 day rows each and a limit of 200, the first pass goes through 30,000
// short rows and the second reads 6,000 full ones.
JsonArray summed_rows(Connection& sql, const Selection& days, size_t limit) {
  Lines lines;
  for (const Row& day : days.read_columns(sql, RANKING_COLUMNS, "ORDER BY stat_date")) {
    Line& line = lines[day];
    line.cost += day.number(RANKED_COST).value_or(0);
    line.rowids.push_back(day.integer(RANKED_ROWID));
  }
  RankedLines ranked;
  // Pointers are taken only once lines has stopped growing. Sorting then moves these and not the
  // lines with their rowids.
  for (const auto& line : lines) ranked.push_back(&line);
  keep_costliest(ranked, limit, [](const auto* line) { return line->second.cost; });
  ShownDays shown = read_shown_days(sql, ranked);
  JsonArray rows;
  for (const auto* line : ranked) rows.emplace_back(summed_row(line->first, line->second, shown));
  return rows;
}

JsonArray listed_days(Connection& sql, const Selection& days, size_t limit) {
  JsonArray rows;
  // Newest first, so the limit drops the oldest days.
  for (const Row& day :
       days.read(sql, fmt::format("ORDER BY stat_date DESC, scope LIMIT {}", limit))) {
    JsonObject row{{"stat_date", day.json(DATE_COLUMN)}};
    copy_columns(day, row);
    // The ratio as stored for that day, not worked out again.
    row.set("roi", day.json(ROI_COLUMN));
    row.set("visitors", day.json(VISITORS_COLUMN));
    row.set("updated_at", day.json(UPDATED_COLUMN));
    row.set("metrics", stored_metrics(day.text(METRICS_COLUMN)));
    rows.emplace_back(std::move(row));
  }
  return rows;
}

// The picture of the product that the plan of each row's name is bound to, or "".
void add_images(Connection& sql, JsonArray& rows) {
  std::vector<std::string> names;
  for (const Json& row : rows) {
    if (const Json& name = row["scope_name"]; name.is_text() && !name.as_text().empty()) {
      names.push_back(name.as_text());
    }
  }
  std::unordered_map<std::string, std::string> images;
  if (!names.empty()) {
    try {
      // A stored picture file wins over image_url. An image_path that is NULL fails the test just
      // as an empty one does.
      for (const Row& bound : sql.query(fmt::format(R"(
          SELECT m.plan_name, CASE WHEN p.image_path!='' THEN '/files/products/' || p.image_path
                                   ELSE p.image_url END
          FROM qc_plan_map m JOIN products p ON p.product_id=m.product_id
          WHERE m.plan_name IN ({}))",
                                                    placeholders(names.size())),
                                        names)) {
        images[bound.text(0)] = bound.text(1);
      }
    } catch (const Error&) {
      images.clear();  // the figures matter more
    }
  }
  for (Json& row : rows) {
    const Json& name = row["scope_name"];
    const auto image = name.is_text() ? images.find(name.as_text()) : images.end();
    row.as_object().set("image", image == images.end() ? "" : image->second);
  }
}

}  // namespace

JsonObject qc_rows(AdData& ads, const RowsQuery& query) {
  const DateWindow window = report_window(query.date_from, query.date_to, ads.db.clock());
  // Only describes the rows. No query runs until it is read, so it costs little when window rows
  // are found.
  const Selection days = filtered(Selection::days(query.kind, query.shop_id, window), query);
  Session sql(ads.db);
  JsonArray rows;
  bool are_window_rows = false;
  if (query.kind == AD_KIND) {
    rows = window_rows(ads, sql, query, window);
    // Noted before the sums below may fill the rows, as only rows of the whole window get the
    // "window" mark.
    are_window_rows = !rows.empty();
    if (rows.empty()) rows = summed_rows(sql, days, query.limit);
    add_images(sql, rows);
  } else {
    rows = listed_days(sql, days, query.limit);
  }
  // Counted before the rows are moved away. It is the number of rows returned, after the limit,
  // not of all that match.
  const size_t total = rows.size();
  JsonObject report{
      {"rows", std::move(rows)}, {"total", total}, {"from", window.from}, {"to", window.to}};
  if (are_window_rows) report.set("window", true);
  return report;
}

}  // namespace tesmar::store
