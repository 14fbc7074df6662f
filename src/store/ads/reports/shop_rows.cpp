/*
 * Adds up each shop's ad figures over a window and lists the shops by spend. read_shops sorts
 * every day row into the levels of its shop, and shop_row then takes the totals of a single level,
 * as adding several would count the same spend more than once. Rows below an account that already
 * has spend are kept as rowids alone and read in full only if their level is chosen after all.
 */
#include "store/ads/reports/shop_rows.h"

#include <algorithm>
#include <array>

#include "base/number.h"
#include "store/ads/parsing/values.h"
#include "store/ads/reports/selection.h"
#include "store/ads/reports/totals.h"

namespace tesmar::store {
namespace {

// The members are only working space here, as a shop's row shows no delivery settings.
void add_figures(Totals& totals, const Row& day) {
  std::array<Json, FIGURE_MEMBERS> members;
  totals.add(Figures::from_day(day, members));
}

// The rows of one scope. Those that will hardly be wanted are put off, and read again if they are.
class Level {
 public:
  // Spend is counted even for a row that is put off, since the choice of level needs it. Once one
  // row is put off, the rest of the level follows, so totals() adds them in the order in which
  // they came.
  void add(const Row& day, bool put_off) {
    empty_ = false;
    cost_ += day.number(COST_COLUMN).value_or(0);
    if (put_off || !later_.empty()) {
      later_.push_back(day.integer(ROWID_COLUMN));
    } else {
      add_figures(so_far_, day);
    }
  }

  bool empty() const { return empty_; }
  bool has_spend() const { return cost_ > 0; }

  Totals totals(Connection& sql) const {
    Totals totals = so_far_;
    for (const int64_t rowid : later_) {
      for (const Row& day : read_day(sql, rowid)) add_figures(totals, day);
    }
    return totals;
  }

 private:
  bool empty_ = true;
  double cost_ = 0;
  Totals so_far_;
  std::vector<int64_t> later_;
};

// Every level holds the same spend, so a shop is reported from one of them for the whole window.
class Levels {
 public:
  void add(const Row& day) {
    const std::string_view scope = day.view(SCOPE_COLUMN);
    if (scope == "account") {
      (day.view(SCOPE_ID_COLUMN) == ACCOUNT_TOTAL_ID ? overall_ : account_).add(day, false);
    } else {
      // Any scope not named here counts as a plan.
      Level& level = scope == "campaign" ? campaigns_ : scope == "material" ? materials_ : plans_;
      // Goes by the account spend seen so far, so rows that come before it are still added at
      // once.
      level.add(day, overall_.has_spend() || account_.has_spend());
    }
  }

  const Level& chosen() const {
    for (const Level* level : {&overall_, &account_, &plans_, &campaigns_, &materials_}) {
      if (level->has_spend()) return *level;
    }
    // Without spend at any level, plans or else campaigns are taken if they have rows, otherwise
    // materials. A shop without any rows thus gets the totals of an empty level.
    if (!plans_.empty()) return plans_;
    return campaigns_.empty() ? materials_ : campaigns_;
  }

 private:
  Level overall_, account_, plans_, campaigns_, materials_;
};

struct Shop {
  // Has no value for a shop that has ad rows but is not in qc_shops.
  std::optional<std::string> registered_name;
  Levels levels;
};

OrderedMap<std::string, Shop> read_shops(Connection& sql, const DateWindow& window) {
  OrderedMap<std::string, Shop> shops;
  for (const Row& day : Selection::days(AD_KIND, "", window).read(sql, "ORDER BY stat_date")) {
    const std::string_view shop_id = day.view(SHOP_COLUMN);
    shops[std::string(shop_id.empty() ? DEFAULT_SHOP : shop_id)].levels.add(day);
  }
  // Also brings in registered shops that have no ad rows in the window.
  for (const Row& shop : sql.query("SELECT shop_id,name FROM qc_shops")) {
    shops[shop.text(0)].registered_name = shop.text(1);
  }
  return shops;
}

JsonObject shop_row(Connection& sql, const std::string& shop_id, const Shop& shop) {
  // Rows put off at the chosen level are read here.
  const Totals totals = shop.levels.chosen().totals(sql);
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
  // Sorts by the rounded cost, so 10.001 and 10.004 tie at 10 and keep their order.
  std::ranges::stable_sort(rows, std::greater(),
                           [](const Json& row) { return row["cost"].as_double(); });
  const size_t total = rows.size();
  return {{"rows", std::move(rows)}, {"total", total}, {"from", window.from}, {"to", window.to}};
}

}  // namespace tesmar::store
