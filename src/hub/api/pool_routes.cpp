#include "hub/api/pool_routes.h"

#include "store/pool/lists.h"
#include "store/pool/products.h"
#include "store/pool/transitions.h"

namespace tesmar::hub {
namespace {

Reply entered(PoolEvents& events, const std::string& product_id) {
  return Reply({{"ok", true}}).then([&events, product_id] {
    events.sync_push_enqueue(product_id);
    events.auto_push_pool(product_id);
  });
}

Reply add_quickly(store::Database& db, PoolEvents& events, const Call& call) {
  const std::string product_id = call.text("productId");
  if (!store::pool_add(db, product_id)) return JsonObject{{"ok", false}};
  return entered(events, product_id);
}

Reply add(store::Database& db, const store::PoolFolders& folders, PoolEvents& events,
          const Call& call) {
  const std::string product_id = call.text("productId");
  if (!store::pool_add_full(db, folders, product_id)) {
    return json_error("该商品还没被旁听到：先在罗盘翻页/切类目，条目出现后再入池");
  }
  return entered(events, product_id);
}

Reply take_out(store::Database& db, PoolEvents& events, const Call& call) {
  const std::string product_id = call.text("productId");
  if (store::product_pool_status(db, product_id) == "paused") return json_error("请先加入选品池");
  if (!store::pool_out(db, product_id)) return JsonObject{{"ok", false}};
  return Reply({{"ok", true}}).then([&events, product_id] {
    events.group_remove_event({product_id});
  });
}

JsonObject listing(JsonArray products) {
  return {{"ok", true}, {"products", std::move(products)}};
}

}  // namespace

Routes pool_routes(store::Database& db, const store::PoolFolders& folders, PoolEvents& events) {
  const auto list = [&](const Call&) { return listing(store::pool_list(db)); };
  return {
      {Method::get, "/api/pool/list", Access::local, list},
      {Method::post, "/api/pool/list", Access::local, list},
      {Method::get, "/api/pool/paused/list", Access::local,
       [&](const Call&) { return listing(store::pool_paused_list(db)); }},
      {Method::post, "/api/pool", Access::local,
       [&](const Call& call) { return add_quickly(db, events, call); }},
      {Method::post, "/api/pool/add", Access::local,
       [&](const Call& call) { return add(db, folders, events, call); }},
      {Method::post, "/api/pool/out", Access::local,
       [&](const Call& call) { return take_out(db, events, call); }},
  };
}

}  // namespace tesmar::hub
