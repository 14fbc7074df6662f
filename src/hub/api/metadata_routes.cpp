#include "hub/api/metadata_routes.h"

#include "base/text.h"
#include "store/pool/metadata.h"

namespace tesmar::hub {
namespace {

Reply edited(PoolEvents& events, const std::string& product_id) {
  return Reply({{"ok", true}}).then([&events, product_id] {
    events.sync_push_enqueue(product_id);
    events.meta_auto_push(product_id);
  });
}

Reply set_source(store::Database& db, PoolEvents& events, const Call& call) {
  const std::string product_id = call.text("productId");
  store::set_source_url(db, product_id, call.text("url"));
  return edited(events, product_id);
}

Reply set_note(store::Database& db, PoolEvents& events, const Call& call) {
  const std::string product_id = call.text("productId");
  store::product_note(db, product_id, call.text("note"));
  return edited(events, product_id);
}

JsonObject get_note(store::Database& db, const Call& call) {
  return {{"ok", true}, {"note", store::product_note_get(db, call.text("productId"))}};
}

Reply save_roi(store::Database& db, PoolEvents& events, const Call& call) {
  const std::string product_id = call.text("productId");
  store::roi_save(db, product_id,
                  {.price = call.number("price"),
                   .cost = call.number("cost"),
                   .ship = call.number("ship"),
                   .ins = call.number("ins"),
                   .point = call.number("point"),
                   .ret = call.number("ret"),
                   .loss = call.number("loss"),
                   .breakeven_roi = call.number("breakevenRoi")});
  return edited(events, product_id);
}

// Only a blank clears the ROI: a slip such as "1,8" must not.
Reply set_breakeven(store::Database& db, PoolEvents& events, const Call& call) {
  const std::string product_id = call.text("productId");
  const std::optional<double> roi = call.number("roi");
  const bool blank = call["roi"].is_text() && trim(call.text("roi")).empty();
  if (product_id.empty() || !(roi || blank)) return refusal(400, "需要 productId 与 roi");
  store::roi_set_breakeven(db, product_id, roi);
  return edited(events, product_id);
}

}  // namespace

Routes metadata_routes(store::Database& db, PoolEvents& events) {
  const auto edit = [&](auto handler) {
    return [&db, &events, handler](const Call& call) { return handler(db, events, call); };
  };
  return {
      {Method::post, "/api/source", Access::local, edit(set_source)},
      {Method::post, "/api/note", Access::local, edit(set_note)},
      {Method::post, "/api/note/get", Access::local,
       [&](const Call& call) { return get_note(db, call); }},
      {Method::post, "/api/roi", Access::local, edit(save_roi)},
      {Method::post, "/api/roi/set", Access::local, edit(set_breakeven)},
  };
}

}  // namespace tesmar::hub
