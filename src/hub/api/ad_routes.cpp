#include "hub/api/ad_routes.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "base/loose.h"
#include "base/number.h"
#include "store/ads/plan_binding.h"
#include "store/ads/prune_log.h"
#include "store/ads/reports/coverage.h"
#include "store/ads/reports/detail_rows.h"
#include "store/ads/reports/shop_rows.h"
#include "store/ads/reports/summary.h"
#include "store/ads/shops.h"
#include "store/ads/write_log.h"

namespace tesmar::hub {
namespace {

using store::AD_KIND;

constexpr int64_t DEFAULT_ROWS = 200;
constexpr int64_t MAX_ROWS = 1000;
constexpr int64_t DEFAULT_PATROL_DAYS = 30;

std::string kind_of(const Call& call) {
  const std::string kind = call.query("kind");
  return kind.empty() ? std::string(AD_KIND) : kind;
}

store::RowsQuery rows_query(const Call& call) {
  const int64_t limit = parse_int_saturated(call.query("limit")).value_or(DEFAULT_ROWS);
  return {.kind = kind_of(call),
          .shop_id = call.query("shopId"),
          .date_from = call.query("from"),
          .date_to = call.query("to"),
          .q = call.query("q"),
          .limit = static_cast<size_t>(std::clamp<int64_t>(limit, 1, MAX_ROWS)),
          .scope = call.query("scope")};
}

// Only a number or a text holding one; true would otherwise read as 1.
std::optional<double> breakeven_roi(const Json& given) {
  if (given.is_number()) return to_double(given);
  if (!given.is_text() || !truthy(given)) return std::nullopt;
  const std::optional<double> roi = to_double(given);
  if (!(roi && std::isfinite(*roi))) {
    throw Error("ValueError", "breakevenRoi is no number: " + given.as_text());
  }
  return roi;
}

Reply bind_plan(store::Database& db, const Call& call) {
  const std::string product_id = trim(call.text("productId"));
  const std::string plan_name = trim(call.text("planName"));
  if (product_id.empty() || plan_name.empty()) return refusal(400, "productId 与 planName 必填");
  return store::qc_plan_bind(db, product_id, plan_name, trim(call.text("shopId")),
                             breakeven_roi(call["breakevenRoi"]));
}

store::AdWrite ad_write(const std::string& shop_id, const Call& call) {
  const std::optional<int64_t> opt_type = call.flag("optType") ? to_int(call["optType"]) : 0;
  if (!opt_type) throw Error("ValueError", "optType is no whole number: " + call.text("optType"));
  return {.shop_id = shop_id,
          .ad_id = call.text("adId"),
          .action = call.text("writeAction"),
          .opt_type = *opt_type,
          .result = call.text("result"),
          .detail = call.text("detail")};
}

Reply shop_action(store::Database& db, const Call& call) {
  const std::string shop_id = trim(call.text("shopId"));
  if (shop_id.empty()) return refusal(400, "shopId 必填");
  const std::string action = call.text("action");
  JsonObject reply{{"ok", true}};
  if (action == "delete") {
    store::qc_shops_delete(db, shop_id);
  } else if (action == "rename") {
    store::qc_shops_rename(db, shop_id, call.text("name"));
  } else if (action == "aavid") {
    store::qc_shop_aavid_set(db, shop_id, call.text("aavid"));
  } else if (action == "write-log") {
    store::qc_write_add(db, ad_write(shop_id, call));
  } else if (action == "plan-delete-local") {
    reply.set("removed", store::qc_plan_delete_local(db, shop_id, call.text("adId")));
  } else {
    store::qc_shops_upsert(db, shop_id, call.text("name"), call.text("profile"));
  }
  return reply;
}

}  // namespace

Routes ad_routes(store::AdData& ads) {
  store::Database& db = ads.db;
  return {
      {Method::get, "/api/qc/summary", Access::local,
       [&](const Call& call) {
         return store::qc_summary(ads, kind_of(call), call.query("shopId"), call.query("from"),
                                  call.query("to"));
       }},
      {Method::get, "/api/qc/rows", Access::local,
       [&](const Call& call) { return store::qc_rows(ads, rows_query(call)); }},
      {Method::get, "/api/qc/shop-rows", Access::local,
       [&](const Call& call) {
         return store::qc_shop_rows(db, call.query("from"), call.query("to"));
       }},
      {Method::get, "/api/qc/freshness", Access::local,
       [&](const Call& call) {
         return store::qc_freshness(db, AD_KIND, call.query("from"), call.query("to"));
       }},
      {Method::get, "/api/qc/patrol-gaps", Access::local,
       [&](const Call& call) {
         return store::qc_patrol_gaps(
             ads, AD_KIND, parse_int_saturated(call.query("days")).value_or(DEFAULT_PATROL_DAYS));
       }},
      {Method::get, "/api/qc/last-ingest", Access::local,
       [&](const Call& call) { return store::qc_last_ingest(db, AD_KIND, call.query("scope")); }},
      {Method::get, "/api/qc/prune-log", Access::local,
       [&](const Call&) {
         return JsonObject{{"ok", true}, {"records", store::qc_prune_log_list(db)}};
       }},
      {Method::get, "/api/qc/write-state", Access::local,
       [&](const Call& call) { return store::qc_write_state(db, call.query("shopId")); }},
      {Method::get, "/api/qc/shops", Access::local,
       [&](const Call&) {
         return JsonObject{{"ok", true}, {"shops", store::qc_shops_list(db)}};
       }},
      {Method::post, "/api/qc/shops", Access::local,
       [&](const Call& call) { return shop_action(db, call); }},
      {Method::get, "/api/qc/plan-info", Access::local,
       [&](const Call& call) { return store::qc_plan_info(db, call.query("productId")); }},
      {Method::post, "/api/qc/bind-plan", Access::local,
       [&](const Call& call) { return bind_plan(db, call); }},
  };
}

}  // namespace tesmar::hub
