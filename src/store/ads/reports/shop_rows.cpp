#include "store/ads/reports/shop_rows.h"

#include <algorithm>

#include "base/number.h"
#include "store/ads/reports/selection.h"
#include "store/ads/reports/totals.h"

namespace tesmar::store {
namespace {

// Every level holds the same spend, so a shop is reported from one of them for the whole window.
class Levels {
 public:
  void add(const Row& day) {
    std::optional<Totals>& level = level_of(day);
    if (!level) level = Totals();
    add_day(*level, day);
  }

  Totals chosen() const {
    for (const auto* level : {&overall_, &account_, &plans_, &campaigns_, &materials_}) {
      if (*level && (*level)->cost > 0) return **level;
    }
    return plans_.value_or(campaigns_.value_or(materials_.value_or(Totals())));
  }

 private:
  std::optional<Totals>& level_of(const Row& day) {
    const std::string_view scope = day.view(SCOPE_COLUMN);
    if (scope == "account") {
      return day.view(SCOPE_ID_COLUMN) == ACCOUNT_TOTAL_ID ? overall_ : account_;
    }
    if (scope == "campaign") return campaigns_;
    return scope == "material" ? materials_ : plans_;
  }

  std::optional<Totals> overall_, account_, plans_, campaigns_, materials_;
};

struct Shop {
  std::optional<std::string> registered_name;
  Levels levels;
};

OrderedMap<std::string, Shop> read_shops(Connection& sql, const DateWindow& window) {
  OrderedMap<std::string, Shop> shops;
  for (const Row& day : Selection::days(AD_KIND, "", window).read(sql, "ORDER BY stat_date")) {
    const std::string_view shop_id = day.view(SHOP_COLUMN);
    shops[std::string(shop_id.empty() ? DEFAULT_SHOP : shop_id)].levels.add(day);
  }
  for (const Row& shop : sql.query("SELECT shop_id,name FROM qc_shops")) {
    shops[shop.text(0)].registered_name = shop.text(1);
  }
  return shops;
}

JsonObject shop_row(Connection& sql, const std::string& shop_id, const Shop& shop) {
  const Totals totals = shop.levels.chosen();
  JsonObject row{
      {"shop_id", shop_id},
      {"shop_name",
       shop.registered_name.value_or(shop_id == DEFAULT_SHOP ? "（未登记店铺）" : shop_id)},
      {"balance", sql.value<double>("SELECT balance FROM qc_shop_state WHERE shop_id=?", shop_id)},
      {"cost", round_to(totals.cost, 2)},
      {"gmv", round_to(totals.gmv, 2)},
      {"net_gmv", totals.shown_net_gmv()},
      {"orders", truncate_to_int(totals.orders)},
      {"net_orders", totals.shown_net_orders()},
      {"impressions", truncate_to_int(totals.impressions)},
      {"clicks", truncate_to_int(totals.clicks)}};
  totals.show_ratios(row);
  return row;
}

}  // namespace

JsonObject qc_shop_rows(Database& db, std::string_view date_from, std::string_view date_to) {
  const DateWindow window = report_window(date_from, date_to, db.clock());
  Session sql(db);
  JsonArray rows;
  for (const auto& [shop_id, shop] : read_shops(sql, window)) {
    rows.emplace_back(shop_row(sql, shop_id, shop));
  }
  std::ranges::stable_sort(rows, std::greater(),
                           [](const Json& row) { return row["cost"].as_double(); });
  const size_t total = rows.size();
  return {{"rows", std::move(rows)}, {"total", total}, {"from", window.from}, {"to", window.to}};
}

}  // namespace tesmar::store
