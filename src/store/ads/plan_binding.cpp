#include "store/ads/plan_binding.h"

#include <map>

#include "base/result.h"
#include "store/ads/metric_columns.h"

namespace tesmar::store {
namespace {

struct ProductPlans {
  std::vector<std::string> names;
  bool delivering = false;
  bool paused = false;
};

std::string latest_status(Connection& sql, const std::string& plan_name) {
  const auto metrics = sql.value<std::string>(R"(
      SELECT metrics FROM qc_daily WHERE kind='ad' AND scope='ad' AND scope_name=?
      ORDER BY updated_at DESC LIMIT 1)",
                                              plan_name);
  const Json status = stored_metrics(metrics.value_or("")).take("delivery_status");
  return status.is_text() ? trim(status.as_text()) : "";
}

std::map<std::string, ProductPlans> plans_by_product(Connection& sql,
                                                     const std::vector<std::string>& plan_names) {
  std::map<std::string, ProductPlans> products;
  for (const std::string& given : plan_names) {
    const std::string name = trim(given);
    const auto product_id =
        sql.value<std::string>("SELECT product_id FROM qc_plan_map WHERE plan_name=?", name);
    const std::string status = product_id ? latest_status(sql, name) : "";
    if (status.empty()) continue;
    ProductPlans& plans = products[*product_id];
    plans.names.push_back(name);
    plans.delivering |= contains(status, "投放中");
    plans.paused |= contains(status, "暂停");
  }
  return products;
}

}  // namespace

JsonObject qc_plan_bind(Database& db, std::string_view product_id, std::string_view plan_name,
                        std::string_view shop_id, std::optional<double> breakeven_roi) {
  const std::string name = trim(plan_name);
  const std::string product = trim(product_id);
  if (name.empty() || product.empty()) return json_error("plan_name/product_id 必填");
  const std::string now = db.clock().time_text();
  Session sql(db);
  sql.execute(R"(
      INSERT INTO qc_plan_map(plan_name,product_id,shop_id,breakeven_roi,status,created_at,
                              updated_at)
      VALUES(?,?,?,?,'active',?,?)
      ON CONFLICT(plan_name) DO UPDATE SET product_id=excluded.product_id,
        shop_id=excluded.shop_id, breakeven_roi=excluded.breakeven_roi,
        updated_at=excluded.updated_at)",
              name, product, shop_id, breakeven_roi, now, now);
  sql.commit();
  return {{"ok", true}, {"plan_name", name}, {"product_id", product}};
}

JsonObject qc_plan_info(Database& db, std::string_view product_id) {
  const std::string product = trim(product_id);
  Session sql(db);
  Rows plans = sql.query(
      "SELECT plan_name,status,created_at FROM qc_plan_map WHERE product_id=? "
      "ORDER BY created_at DESC",
      product);
  return {{"ok", true}, {"product_id", product}, {"plans", plans.objects()}};
}

void qc_plan_pause_apply(Database& db, const std::vector<std::string>& plan_names) {
  const std::string now = db.clock().time_text();
  Session sql(db);
  for (const auto& [product_id, plans] : plans_by_product(sql, plan_names)) {
    if (!plans.delivering && !plans.paused) continue;
    const bool resume = plans.delivering;
    sql.execute("UPDATE products SET status=?, updated_at=? WHERE product_id=? AND status=?",
                resume ? "pooled" : "paused", now, product_id, resume ? "paused" : "pooled");
    for (const std::string& name : plans.names) {
      sql.execute("UPDATE qc_plan_map SET status=?, updated_at=? WHERE plan_name=? AND status=?",
                  resume ? "active" : "paused", now, name, resume ? "paused" : "active");
    }
  }
  sql.commit();
}

}  // namespace tesmar::store
