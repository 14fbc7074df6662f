#include "hub/lan/auto_push.h"

#include "base/text.h"
#include "hub/lan/delivery.h"
#include "hub/lan/file_push.h"
#include "hub/lan/settings.h"
#include "platform/system.h"
#include "store/replication/meta_exchange.h"
#include "store/replication/push_payload.h"

namespace tesmar::hub {
namespace {

constexpr Seconds META_PUSH_TIMEOUT{10};

bool is_due(const Config& config, std::string_view setting) {
  return !config.group_flag(PUSH_SYNC) && config.group_flag(setting);
}

void push_new_product(const LanContext& lan, const std::string& product_id) {
  std::optional<JsonObject> payload = store::pool_push_payload(lan.db, product_id);
  if (!payload) return;
  payload->take("files");
  payload->set("from", host_name());

  int sent = 0;
  const auto record = [&](JsonObject peer, bool ok, std::string_view reason) {
    peer.update({{"products", 1},
                 {"auto", true},
                 {"ok", ok},
                 {"err", ok ? "" : first_chars(reason, REASON_CHARS)}});
    lan.groups.log_append("push_out", peer);
    if (ok) ++sent;
  };
  if (lan.cloud_identity.get().shares_changes()) {
    const JsonObject mail = pool_push_mail({{"from", host_name()}}, *payload);
    record({{"peer", CLOUD_GROUP_NAME}}, lan.cloud.cloud_mail_send(CloudGroup::EVERYONE, mail),
           MAIL_FAILED);
  }
  for (const PushTarget& target : lan.peers.change_targets()) {
    const PeerReply reply = lan.transport.group_post(target.ip, PUSH_PATH, *payload, PUSH_TIMEOUT);
    record({{"peer", target.name}, {"peerIp", target.ip}}, reply.ok(), reply.error());
  }
  if (sent > 0) lan.log("入池自动推：商品 {} 已推送 {} 个在线组员", product_id, sent);
}

void push_meta(const LanContext& lan, const std::string& product_id) {
  const JsonArray meta = store::pool_meta_export(lan.db, {product_id});
  if (meta.empty()) return;

  Broadcast broadcast(lan);
  broadcast.to_cloud({{"kind", "meta_push"}, {"from", host_name()}, {"meta", meta}});
  broadcast.to_lan("/api/pool/meta/push", {{"from", host_name()}, {"meta", meta}},
                   META_PUSH_TIMEOUT);
  lan.groups.log_append("meta_push_out", broadcast.after({{"products", 1}}));
  lan.log("编辑自动推：商品 {} 编辑数据已送达 {}", product_id, broadcast.summary());
}

}  // namespace

void sync_push_one(const LanContext& lan, const std::string& product_id) {
  std::optional<JsonObject> payload = store::pool_push_payload(lan.db, product_id);
  if (!payload) return;
  const Json files = payload->take("files");
  JsonObject mail = pool_push_mail({{"lww", true}, {"from", host_name()}}, *payload);
  mail.set("fileLinks", file_links_for(lan.transport, product_id, files.items()));
  copy_filled(*payload, {"doneVideos", "deletedVideos"}, mail);
  payload->update({{"from", host_name()}, {"lww", true}});

  Broadcast broadcast(lan);
  broadcast.to_cloud(mail);
  broadcast.to_lan(PUSH_PATH, *payload, PUSH_TIMEOUT);
  lan.groups.log_append("sync_push",
                        broadcast.after({{"peer", "全组"}, {"productId", product_id}}));
  if (broadcast.sent() > 0)
    lan.log("修改推送：商品 {} 已整包送达 {}", product_id, broadcast.summary());
}

void auto_push_pool(const LanContext& lan, const std::string& product_id) {
  try {
    if (is_due(lan.config, AUTO_PUSH)) push_new_product(lan, trim(product_id));
  } catch (const std::exception& error) {
    lan.log.failure("入池自动推异常: ", error);
  }
}

void meta_auto_push(const LanContext& lan, const std::string& product_id) {
  try {
    if (is_due(lan.config, META_AUTO_PUSH)) push_meta(lan, trim(product_id));
  } catch (const std::exception& error) {
    lan.log.failure("编辑自动推异常: ", error);
  }
}

}  // namespace tesmar::hub
