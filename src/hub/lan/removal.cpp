#include "hub/lan/removal.h"

#include "base/loose.h"
#include "base/text.h"
#include "hub/lan/settings.h"
#include "store/replication/follow_remove.h"

namespace tesmar::hub {
namespace {

constexpr size_t DETAIL_IDS = 20;

}  // namespace

std::vector<std::string> removed_ids(const Json& list) {
  std::vector<std::string> ids;
  for (const Json& id : checked_array(list)) {
    if (truthy(id)) ids.push_back(to_text(id));
  }
  return ids;
}

std::string removal_detail(std::vector<std::string> product_ids) {
  product_ids.resize(std::min(product_ids.size(), DETAIL_IDS));
  return join(product_ids, ",");
}

void group_remove_event(const LanContext& lan, const std::vector<std::string>& product_ids) {
  if (product_ids.empty() || !lan.config.group_flag(FOLLOW_REMOVE)) return;
  const std::string now = lan.db.clock().time_text();
  const auto tell = [&](const std::vector<PushTarget>& hubs, const std::string& from) {
    const JsonObject event{{"productIds", product_ids}, {"from", from}, {"ts", now}};
    for (const PushTarget& hub : hubs) {
      lan.transport.group_post(hub.ip, "/api/group/pool/remove", event, SHORT_CALL);
    }
  };

  const std::vector<siblings::Membership> joined = lan.groups.memberships_get();
  if (joined.empty()) {
    tell(lan.peers.present_members(), LEADER_NAME);
    return lan.cloud.cloud_remove_event(product_ids, LEADER_NAME);
  }
  std::string name;
  for (const siblings::Membership& group : joined) {
    if (group.role == siblings::VIEWER) continue;
    name = group.name;
    tell(lan.peers.present_in(group), name);
  }
  lan.cloud.cloud_remove_event(product_ids, name);
  lan.groups.log_append("remove_event",
                        {{"removed", product_ids.size()}, {"detail", removal_detail(product_ids)}});
}

JsonObject receive_remove_event(const LanContext& lan, const JsonObject& event) {
  const std::vector<std::string> ids = removed_ids(event["productIds"]);
  const std::string from = siblings::peer_name(text_or_empty(event["from"]));
  const int64_t removed = store::pool_follow_remove(lan.db, ids, text_or_empty(event["ts"]));
  if (!ids.empty()) {
    lan.groups.log_append(
        "follow_remove",
        {{"event_in", 1}, {"peer", from}, {"removed", removed}, {"detail", removal_detail(ids)}});
  }
  if (removed > 0) {
    lan.log("移除事件：{} 已移除 {} 个商品，本机同步移出池子",
            siblings::peer_name(member_text(event, "from", "?")), removed);
  }
  return {{"ok", true}, {"removed", removed}};
}

}  // namespace tesmar::hub
