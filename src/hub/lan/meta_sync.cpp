#include "hub/lan/meta_sync.h"

#include <algorithm>

#include "base/loose.h"
#include "base/result.h"
#include "base/text.h"
#include "hub/lan/delivery.h"
#include "platform/system.h"

namespace tesmar::hub {
namespace {

constexpr Seconds PULL_TIMEOUT{20};

JsonObject pull_by_mail(const LanContext& lan, const PushTarget& target) {
  const siblings::CloudIdentity identity = lan.cloud_identity.get();
  if (!identity.in_group()) return json_error("本机未加入云端组");
  if (identity.role == siblings::VIEWER) return json_error("观察者身份只收不发，不发起拉取");

  const std::string peer = cloud_label(target.label());
  if (!lan.cloud.cloud_mail_send(target.device_id(), {{"kind", "meta_request"}})) {
    lan.groups.log_append(
        "meta_pull",
        {{"peer", peer}, {"ok", false}, {"err", "拉取请求寄信失败（云端不可达或身份失效）"}});
    return json_error("云端寄信失败（检查网络或云端组身份）");
  }
  lan.groups.log_append("meta_pull",
                        {{"peer", peer}, {"note", "已发起拉取请求（回件异步落库，约 1 分钟）"}});
  return {
      {"ok", true},
      {"async", true},
      {"message",
       "已向对方发起拉取请求，对方软件在线时约 1 分钟内自动覆盖本地同商品的货源/备注/保本 ROI"}};
}

JsonObject pull_over_lan(const LanContext& lan, const PushTarget& target,
                         const std::vector<std::string>& ids) {
  const PeerReply reply = lan.transport.group_post(target.ip, "/api/pool/sync/meta",
                                                   {{"productIds", ids}}, PULL_TIMEOUT);
  JsonObject entry{{"peer", target.label()}, {"peerIp", target.ip}};
  if (!reply.ok()) {
    const std::string error = reply.error(reply.arrived ? "对端拒绝" : UNREACHABLE);
    entry.set("ok", false);
    entry.set("err", reply.arrived ? first_chars(error, REASON_CHARS)
                                   : error + "（对方不在线或网络不通）");
    lan.groups.log_append("meta_pull", entry);
    return json_error(error);
  }
  const store::MetaCounts counts =
      store::pool_meta_apply_remote(lan.db, reply["meta"].items(), "remote:" + target.label());
  lan.groups.log_append("meta_pull", counts.after(entry));
  lan.log("编辑数据拉取：{} {}", target.label(), counts_text(counts));
  return counts.after({{"ok", true}});
}

}  // namespace

std::string counts_text(const store::MetaCounts& counts) {
  return fmt::format("覆盖 {} 条（跳过 {}：本地无 {} / 未入池 {}）", counts.applied, counts.skipped,
                     counts.missing, counts.not_pooled);
}

JsonObject meta_push_receive(const LanContext& lan, const JsonObject& request,
                             const std::string& peer_ip) {
  const JsonArray& items = request["meta"].items();
  if (items.empty()) return json_error("meta 必填");
  const std::string from = siblings::peer_name(text_or_empty(request["from"]));
  const store::MetaCounts counts = store::pool_meta_apply_remote(lan.db, items, "remote:" + from);
  lan.groups.log_append("meta_push_in", counts.after({{"peer", from}, {"peerIp", peer_ip}}));
  lan.log("编辑自动推（LAN）：{} {}", from, counts_text(counts));
  return counts.after({{"ok", true}});
}

JsonObject meta_pull(const LanContext& lan, const JsonObject& request) {
  const JsonObject& chosen = checked_object(request["target"]);
  const PushTarget target{.name = trimmed_text(chosen["name"]), .ip = trimmed_text(chosen["ip"])};
  if (target.ip.empty()) return json_error("target.ip 必填");
  return target.in_cloud() ? pull_by_mail(lan, target)
                           : pull_over_lan(lan, target, listed_ids(request["productIds"]));
}

JsonObject answer_meta_pull(const LanContext& lan, const JsonObject& request) {
  const std::vector<siblings::Membership> joined = lan.groups.memberships_get();
  if (!joined.empty() &&
      std::ranges::count(joined, siblings::EDITOR, &siblings::Membership::role) == 0) {
    return json_error("本机为观察者身份，不提供编辑数据");
  }
  const std::vector<std::string> ids = listed_ids(request["productIds"]);
  return {{"ok", true},
          {"from", host_name()},
          {"meta", store::pool_meta_export(lan.db, {ids.begin(), ids.end()})}};
}

}  // namespace tesmar::hub
