#include "hub/lan/sync_routes.h"

#include <memory>

#include "base/loose.h"
#include "hub/lan/alignment.h"
#include "hub/lan/file_push.h"
#include "hub/lan/manual_push.h"
#include "hub/lan/meta_sync.h"
#include "hub/lan/push_log.h"
#include "hub/lan/removal.h"
#include "platform/system.h"
#include "store/replication/manifest.h"
#include "store/replication/push_payload.h"
#include "store/replication/receive_push.h"
#include "store/replication/tombstones.h"

namespace tesmar::hub {
namespace {

// The connection's address tells who sends: ids and names are shown to anyone who asks for the
// members, and a body says whatever its sender likes.
bool is_from_member(const LanContext& lan, const Call& call) {
  return call.is_local() || lan.peers.is_member(call.peer_ip());
}

Reply not_a_member() {
  return refusal(403, "发送方不是本组成员");
}

Reply receive_push(const LanContext& lan, const Call& call) {
  if (!is_from_member(lan, call)) return not_a_member();
  const std::string from = siblings::peer_name(text_or_empty(call["from"]));
  const store::PushReceipt receipt = store::pool_receive_push(
      lan.db, lan.images, lan.folders, call.fields(),
      {.source_ip = call.peer_ip(), .from_name = from, .lww = call.flag("lww")});
  if (receipt.ok()) {
    lan.log("推送接收：{} → {}", siblings::peer_name(call.text("from", "?")),
            receipt_text(receipt));
    lan.groups.log_append("push_in", push_in_entry(from, call.fields(), receipt));
  }
  return receipt.json();
}

// Removals and metadata pushes override what is here, so they are not taken from just anyone.
bool is_from_editor(const LanContext& lan, const Call& call) {
  return call.is_local() || lan.peers.is_editor(call.peer_ip());
}

Reply not_an_editor() {
  return refusal(403, "发送方不是本组编辑成员");
}

Reply receive_removal(const LanContext& lan, const Call& call) {
  if (!is_from_editor(lan, call)) return not_an_editor();
  return receive_remove_event(lan, call.fields());
}

Reply receive_meta(const LanContext& lan, const Call& call) {
  if (!is_from_editor(lan, call)) return not_an_editor();
  return meta_push_receive(lan, call.fields(), call.peer_ip());
}

// Written entry by entry, so that a large pool never stands in memory as one JSON value.
Reply serve_manifest(const LanContext& lan, const Call& call) {
  std::string body =
      R"({"ok": true, "from": )" + dump_json(Json(host_name())) + R"(, "products": [)";
  const char* separator = "";
  for (const store::ManifestEntry& entry : store::pool_manifest(lan.db)) {
    body += std::exchange(separator, ", ");
    body += dump_json(entry.json());
  }
  const JsonArray tombs = store::pool_tombstones_since(lan.db, text_or_empty(call["tombSince"]),
                                                       text_or_empty(call["tombAfter"]));
  body += R"(], "tombs": )" + dump_json(tombs) + "}";
  return json_text_response(std::move(body));
}

Reply serve_detail(const LanContext& lan, const Call& call) {
  const std::string id = call.text("productId");
  std::optional<JsonObject> detail = store::pool_push_payload(lan.db, id);
  if (!detail) return json_error("商品不在本机池子");
  detail->update({{"from", host_name()},
                  {"fileLinks", file_links_for(lan.transport, id, (*detail)["files"].items())},
                  {"ok", true}});
  return *detail;
}

}  // namespace

Routes sync_routes(const LanContext& lan, const Outputs& outputs, TombCursors& cursors,
                   Tasks& tasks) {
  const auto on = [&](auto handler) { return std::bind_front(handler, std::cref(lan)); };
  const auto inbox = std::make_shared<FileInbox>();
  // The pull is also the user's button for an alignment at once.
  const auto pull = [&](const Call& call) {
    tasks.once([&] { manual_pool_sync(lan, cursors); });
    return meta_pull(lan, call.fields());
  };
  return {
      {Method::post, "/api/group/push", Access::peers, on(receive_push)},
      {Method::post_raw, "/api/group/push/file", Access::peers,
       [&lan, &outputs, inbox](const Call& call) {
         return is_from_member(lan, call) ? handle_push_file(lan, *inbox, outputs, call)
                                          : not_a_member();
       }},
      {Method::post, "/api/group/pool/remove", Access::peers, on(receive_removal)},
      {Method::post, "/api/pool/meta/push", Access::peers, on(receive_meta)},
      {Method::post, "/api/pool/sync/manifest", Access::peers, on(serve_manifest)},
      {Method::post, "/api/pool/sync/detail", Access::peers, on(serve_detail)},
      {Method::post, "/api/pool/sync/meta", Access::peers,
       [&](const Call& call) { return answer_meta_pull(lan, call.fields()); }},
      {Method::post, "/api/group/push/send", Access::local,
       [&](const Call& call) { return push_send(lan, call.fields()); }},
      {Method::post, "/api/pool/meta/pull", Access::local, pull},
  };
}

}  // namespace tesmar::hub
