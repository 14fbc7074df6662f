#include "store/ads/reports/summary.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/error.h"
#include "base/number.h"
#include "store/ads/metric_columns.h"
#include "store/ads/reports/selection.h"
#include "store/ads/reports/totals.h"

namespace tesmar::store {
namespace {

// The figures that a shop's total is made of, in the order in which they are added.
using ShopFigures = std::map<std::string, std::vector<Figures>>;

struct Day {
  std::string date;
  std::string shop_id;
  Figures figures;
};

// Every level holds the same spend, so only the first that has rows is read.
std::vector<Selection> levels(std::string_view kind, const Selection& all) {
  const Selection account = all.in_scope(account_scope(kind));
  if (kind != AD_KIND) return {account, all};
  return {account.where("scope_id=?", {ACCOUNT_TOTAL_ID}), account, all.in_scope("ad"),
          all.in_scope("campaign"), all.in_scope("material")};
}

// Each shop stands at a level of its own. One step through the key's index finds the next.
std::vector<std::string> shops_of(Connection& sql, const DisplayCache::Page& page) {
  if (!page.shop_id.empty()) return {page.shop_id};
  return sql.column<std::string>(R"(
      WITH RECURSIVE shop(id) AS (
        SELECT MIN(shop_id) FROM qc_daily WHERE kind=?1
        UNION ALL SELECT (SELECT MIN(shop_id) FROM qc_daily WHERE kind=?1 AND shop_id>id)
        FROM shop WHERE id IS NOT NULL)
      SELECT id FROM shop WHERE id IS NOT NULL)",
                                 page.kind);
}

// A column that holds a value wins over the JSON.
Figures day_figures(const Row& row) {
  static const std::vector<std::string> names = split(METRIC_COLUMNS, ",");
  JsonObject metrics = stored_metrics(row.text(METRICS_COLUMN));
  for (int column = 0; column < METRICS_COLUMN; ++column) {
    if (!row.is_null(column)) metrics.set(names[column], row.json(column));
  }
  return Figures::from_metrics(metrics);
}

// Day after day, as if all shops were one.
std::vector<Day> read_days(Connection& sql, const DisplayCache::Page& page) {
  std::vector<Day> days;
  for (const std::string& shop : shops_of(sql, page)) {
    const Selection all = Selection::days(page.kind, "", page.window).where("shop_id=?", {shop});
    for (const Selection& level : levels(page.kind, all)) {
      const size_t before = days.size();
      for (const Row& row : level.read(sql, "ORDER BY stat_date")) {
        days.push_back({row.text(DATE_COLUMN), shop, day_figures(row)});
      }
      if (days.size() > before) break;
    }
  }
  std::ranges::stable_sort(days, {}, &Day::date);
  return days;
}

// Each shop's account total rows; without any, all of its other account rows.
class AccountTotals {
 public:
  void add(const std::string& shop_id, std::string_view scope_id, Figures figures) {
    Shop& shop = shops_[shop_id];
    (scope_id == ACCOUNT_TOTAL_ID ? shop.overall : shop.others).push_back(std::move(figures));
  }
  ShopFigures chosen() && {
    ShopFigures chosen;
    for (auto& [id, shop] : shops_) {
      chosen[id] = std::move(shop.overall.empty() ? shop.others : shop.overall);
    }
    return chosen;
  }

 private:
  struct Shop {
    std::vector<Figures> overall;
    std::vector<Figures> others;
  };
  std::map<std::string, Shop> shops_;
};

std::vector<Figures> displayed_figures(const WindowEntries& displayed) {
  AccountTotals account;
  for (const auto& [key, entry] : displayed) {
    if (key.scope == "account") {
      account.add("", key.scope_id, Figures::from_metrics(entry.metrics));
    }
  }
  ShopFigures chosen = std::move(account).chosen();
  return chosen.empty() ? std::vector<Figures>() : std::move(chosen.begin()->second);
}

ShopFigures stored_figures(Connection& sql, const DisplayCache::Page& page) {
  AccountTotals account;
  for (const Row& row :
       Selection::totals(page.kind, page.shop_id, page.window).in_scope("account").read(sql)) {
    Figures figures = Figures::from_columns(row);
    figures.add_net_figures(stored_metrics(row.text(METRICS_COLUMN)));
    account.add(row.text(SHOP_COLUMN), row.text(SCOPE_ID_COLUMN), std::move(figures));
  }
  return std::move(account).chosen();
}

// The platform's own totals of the window, of each shop that has them: as its page last showed
// them, else as stored.
ShopFigures window_figures(AdData& ads, Connection& sql, const DisplayCache::Page& page,
                           const std::vector<Day>& days) try {
  std::set<std::string> shops{page.shop_id};
  if (page.shop_id.empty()) {
    shops.clear();
    for (const Day& day : days) shops.insert(day.shop_id);
  }
  ShopFigures windows;
  for (const std::string& shop : shops) {
    std::vector<Figures> shown =
        displayed_figures(ads.display.qc_disp_get({page.kind, shop, page.window}));
    if (!shown.empty()) windows[shop] = std::move(shown);
  }
  // Over all shops, also those that have no days.
  if (page.shop_id.empty() || windows.empty()) {
    for (auto& [shop, figures] : stored_figures(sql, page)) {
      windows.try_emplace(shop, std::move(figures));
    }
  }
  return windows;
} catch (const Error&) {
  return {};  // the days still give a report, which says that it is their sum
}

std::optional<double> rate(double amount, double base, double scale) {
  return base == 0 ? std::nullopt : std::optional(round_to(amount / base * scale, 2));
}

JsonObject totals_json(const Totals& totals) {
  JsonObject json{{"cost", round_to(totals.cost, 2)},
                  {"gmv", round_to(totals.gmv, 2)},
                  {"net_gmv", totals.shown_net_gmv()},
                  {"orders", truncate_to_int(totals.orders)},
                  {"net_orders", totals.shown_net_orders()},
                  {"impressions", truncate_to_int(totals.impressions)},
                  {"clicks", truncate_to_int(totals.clicks)},
                  {"conversions", truncate_to_int(totals.conversions)},
                  {"visitors", truncate_to_int(totals.visitors)}};
  totals.show_ratios(json);
  json.set("ctr", rate(totals.clicks, totals.impressions, 100));
  json.set("cpc", rate(totals.cost, totals.clicks, 1));
  json.set("cpm", rate(totals.cost, totals.impressions, 1000));
  return json;
}

JsonArray series_json(const std::map<std::string, Totals>& by_date) {
  JsonArray series;
  for (const auto& [date, day] : by_date) {
    series.emplace_back(JsonObject{{"date", date},
                                   {"cost", round_to(day.cost, 2)},
                                   {"impressions", round_to(day.impressions, 2)},
                                   {"clicks", round_to(day.clicks, 2)},
                                   {"conversions", round_to(day.conversions, 2)},
                                   {"orders", round_to(day.orders, 2)},
                                   {"gmv", round_to(day.gmv, 2)},
                                   {"visitors", round_to(day.visitors, 2)},
                                   {"roi", day.roi.over(day.cost)}});
  }
  return series;
}

}  // namespace

JsonObject qc_summary(AdData& ads, std::string_view kind, std::string_view shop_id,
                      std::string_view date_from, std::string_view date_to) {
  const DateWindow window = report_window(date_from, date_to, ads.db.clock());
  const DisplayCache::Page page{std::string(kind), std::string(shop_id), window};
  Session sql(ads.db);
  const std::vector<Day> days = read_days(sql, page);
  ShopFigures windows;
  if (kind == AD_KIND && window.from < window.to) windows = window_figures(ads, sql, page, days);

  // A shop with a total of the window counts with that, any other with its days.
  Totals whole;
  std::map<std::string, Totals> by_date;
  for (const Day& day : days) {
    if (!windows.contains(day.shop_id)) whole.add(day.figures);
    by_date[day.date].add(day.figures);
  }
  for (const auto& [shop, figures] : windows) {
    for (const Figures& one : figures) whole.add(one);
  }
  return {{"ok", true},
          {"kind", kind},
          {"from", window.from},
          {"to", window.to},
          {"totals", totals_json(whole)},
          {"series", series_json(by_date)},
          {"days", by_date.size()},
          {"window", !windows.empty()}};
}

}  // namespace tesmar::store
