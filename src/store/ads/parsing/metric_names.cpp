/*
 * Offers two ways to name a metric: a fixed table of whole-word aliases, and a chain of tests on
 * the parts of a compound key. `canonical_metrics` applies such a naming function to a set of
 * cells and keeps one number for each name.
 */
#include "store/ads/parsing/metric_names.h"

#include "base/text.h"
#include "store/ads/parsing/values.h"

namespace tesmar::store {

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<MetricKeys>& qc_metric_keys() {
  // clang-format off
  static const std::vector<MetricKeys> keys{
      {"cost", {"cost", "spend", "charge", "total_cost", "ad_cost", "stat_cost", "statcost",
                "totalcost", "totalcharge", "ad_costed_amt", "cost_amt", "消耗", "花费", "消耗金额",
                "总消耗"}},
      {"gmv", {"pay_gmv", "paygmv", "gmv", "order_gmv", "pay_order_gmv", "goods_pay_gmv",
               "pay_amount", "income_amt", "pay_amt", "成交金额", "支付金额", "成交gmv", "支付gmv",
               "销售额"}},
      {"orders", {"pay_order", "payorder", "pay_order_cnt", "payordercnt", "pay_order_count",
                  "order_cnt", "ordercnt", "order_num", "orders", "订单数", "成交订单数",
                  "支付订单数", "成交订单"}},
      {"impressions", {"show_cnt", "showcnt", "show", "shows", "impression", "impressions",
                       "impressioncnt", "show_times", "showtimes", "展示次数", "曝光量", "展示量",
                       "曝光次数", "曝光"}},
      {"clicks", {"click_cnt", "clickcnt", "click", "clicks", "click_times", "clicktimes",
                  "点击次数", "点击量", "点击"}},
      {"conversions", {"convert_cnt", "convertcnt", "conversion_cnt", "conversioncnt",
                       "conversions", "转化数", "成交转化数"}},
      {"visitors", {"uv", "uv_cnt", "uvcnt", "visitor_cnt", "visitorcnt", "visitor_uv", "visitoruv",
                    "visitors", "visit_cnt", "visitcnt", "shop_visitor_cnt", "shopvisitorcnt",
                    "访客数", "商品访客", "访问人数", "访客"}},
      {"roi", {"roi", "roirate", "roi_rate"}}};
  // clang-format on
  return keys;
}

// The first test that matches wins, so the order of the lines is part of the result. The key is
// compared in lower case without "_" and "-", and the names returned are literals that outlive
// `plain`.
std::string_view qc_fuzzy_canon(std::string_view key) {
  const std::string plain = remove_chars(to_lower(key), "_-");
  const auto has = [&](std::string_view part) { return contains(plain, part); };

  // The settlement basis and the two rates that are wanted, before all other rates go.
  if (has("refund") && has("rate")) return "refund_1h";
  if (has("settleroi") || has("settleoverallroi")) return "net_roi";
  // The rate must be tested before the amount, because "settleamountrate" also contains
  // "settleamount". The two count tests below depend on the same order.
  if (has("settleamountrate")) return "settle_rate";
  if (has("settleamount")) return "net_gmv";
  if (has("settlecountrate")) return "";
  if (has("settlecount")) return "net_orders";
  // These are bare substrings: "statCostPerOrder" stops here instead of passing for cost. A wanted
  // key that contains "rate" or "per" needs its own test above this line.
  if (has("rate") || has("per")) return "";
  if (has("subsidy") || has("comission") || has("commission")) return "";

  // Nearly every key ends in "ForRoi2", so "roi" is tried last. Amounts go before order counts.
  if (plain.starts_with("statcost")) return has("overall") ? "" : "cost";
  if (has("showcount") || has("showcnt") || has("impression") || plain.ends_with("shows")) {
    return "impressions";
  }
  if (has("clickcount") || has("clickcnt") || plain.ends_with("clicks")) return "clicks";
  if (has("ecpm")) return "cpm";
  // This goes before the plain order amount: "payOrderGmvIncludeCoupon" is gmv, while
  // "payOrderGmv" falls through to gmv_no_coupon.
  if (has("includecoupon")) return "gmv";
  // Refunded amounts are taken out before the general gmv test, which would count them as sales.
  if (has("refund") && has("gmv")) return "refund_gmv_1h";
  if (has("payordergmv")) return "gmv_no_coupon";
  if (has("gmv")) return "gmv";
  if (has("order") && (has("count") || has("cnt"))) return "orders";
  return has("roi") ? "roi" : "";
}

JsonObject canonical_metrics(const JsonObject& cells,
                             std::string_view (*name_of)(std::string_view)) {
  JsonObject metrics;
  for (const auto& [key, cell] : cells) {
    const std::string_view name = name_of(key);
    // Several keys can share a name, and the order of the cells decides between them. A cell
    // without a number does not claim the name, so a later one can still fill it.
    if (name.empty() || metrics.contains(name)) continue;
    if (const auto number = qc_num(cell)) metrics.set(name, *number);
  }
  return metrics;
}

}  // namespace tesmar::store
