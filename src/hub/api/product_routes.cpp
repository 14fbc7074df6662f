#include "hub/api/product_routes.h"

#include <cmath>

#include "base/loose.h"
#include "base/number.h"
#include "store/capture/values.h"
#include "store/pool/overlay.h"
#include "store/pool/pending.h"
#include "store/pool/products.h"
#include "store/pool/transitions.h"

namespace tesmar::hub {
namespace {

constexpr size_t MAX_CHECKED_IDS = 200;

// "inf" and "nan" are no decimal numbers, and no minimum.
double roi_min(const std::string& text) {
  const std::optional<double> value = parse_double(text);
  return value && std::isfinite(*value) ? *value : 0;
}

store::ProductFilter filter_of(const Call& call) {
  return {.q = call.query("q"),
          .source = call.query("source"),
          .roi = call.query("roi"),
          .roi_min = roi_min(call.query("roiMin"))};
}

JsonObject staging_list(store::Database& db, const Call& call) {
  store::ProductPage page = store::recent_products(db, filter_of(call));
  return {{"products", std::move(page.products)}, {"total", page.total}};
}

JsonObject pending_list(store::Database& db, const Call& call) {
  store::ProductPage page = store::pending_list(db, filter_of(call));
  return {{"ok", true}, {"products", std::move(page.products)}, {"total", page.total}};
}

JsonObject product(store::Database& db, const std::string& product_id) {
  std::optional<JsonObject> found = store::get_product(db, product_id);
  if (!found) return json_error("商品不在缓存");
  return {{"ok", true}, {"product", std::move(*found)}};
}

Reply check(store::Database& db, const Call& call) {
  if (!call["ids"].is_array()) return refusal(400, "ids 必须是数组");
  std::vector<std::string> ids;
  for (const Json& id : call["ids"].items()) {
    if (ids.size() == MAX_CHECKED_IDS) break;
    ids.push_back(to_text(id));
  }
  const int64_t page_ms = to_int(call["pageTs"]).value_or(0);
  std::optional<double> before_ts;
  if (page_ms > 0) before_ts = static_cast<double>(page_ms) / 1000;
  return JsonObject{{"ok", true}, {"states", store::check_states(db, ids, before_ts)}};
}

JsonObject mark_pending(store::Database& db, const Call& call) {
  // A flag is never removed, so only a real product id gets one.
  const std::string id = store::clean_id(call["productId"]);
  if (id.empty()) return json_error("productId 无效");
  JsonObject result = store::bar_pending_set(db, id, call.flag("pending"));
  if (truthy(result["pooled"])) result.set("error", "已在选品池子里，待定池只接未入池的商品");
  return result;
}

JsonObject pending_out(store::Database& db, const Call& call) {
  return {{"ok", store::pending_out(db, call.text("productId"))}};
}

JsonObject pending_clear(store::Database& db, const Log& log) {
  const int64_t removed = store::pending_clear_all(db);
  log("待定池：{} 条退回暂存", removed);
  return {{"ok", true}, {"removed", removed}};
}

JsonObject staging_clear(store::Database& db, const Log& log) {
  const int64_t removed = store::staging_clear(db);
  log("清空暂存池：移除 {} 条暂存商品", removed);
  return {{"ok", true}, {"removed", removed}};
}

JsonObject ignore(store::Database& db, const Call& call) {
  store::ignore_add(db, call.text("productId"), call.text("reason"));
  return {{"ok", true}};
}

}  // namespace

Routes product_routes(store::Database& db, const Log& log) {
  const auto with_db = [&](auto handler) {
    return [&db, handler](const Call& call) { return handler(db, call); };
  };
  return {
      {Method::get, "/api/products", Access::local, with_db(staging_list)},
      {Method::get, "/api/pending/list", Access::local, with_db(pending_list)},
      {Method::get, "/api/product", Access::local,
       [&](const Call& call) { return product(db, call.query("productId")); }},
      {Method::post, "/api/product", Access::local,
       [&](const Call& call) { return product(db, call.text("productId")); }},
      {Method::post, "/api/check", Access::local, with_db(check)},
      {Method::post, "/api/pending", Access::local, with_db(mark_pending)},
      {Method::post, "/api/pending/out", Access::local, with_db(pending_out)},
      {Method::post, "/api/pending/clear", Access::local,
       [&](const Call&) { return pending_clear(db, log); }},
      {Method::post, "/api/staging/clear", Access::local,
       [&](const Call&) { return staging_clear(db, log); }},
      {Method::post, "/api/ignore", Access::local, with_db(ignore)},
  };
}

}  // namespace tesmar::hub
