#include "hub/cloud/pool_mails.h"

#include "base/loose.h"
#include "hub/lan/delivery.h"
#include "hub/lan/push_log.h"
#include "hub/lan/removal.h"
#include "store/replication/follow_remove.h"
#include "store/replication/receive_push.h"

namespace tesmar::hub {
namespace {

constexpr size_t MAX_REMOVED_IDS = 400;

}  // namespace

void apply_pool_push(const MailContext& hub, const Mail& mail) {
  const store::PushReceipt receipt =
      store::pool_receive_push(hub.db, hub.images, hub.folders, mail.payload,
                               {.from_name = mail.from_name, .lww = truthy(mail["lww"])});
  if (!receipt.ok()) {
    return hub.log("云端信件落库失败（{}）：{}", mail.from_name_as_sent, receipt.error);
  }
  hub.log("云端信箱取件：{} → {}", mail.label(), receipt_text(receipt));
  hub.groups.log_append("push_in", push_in_entry(mail.label(), mail.payload, receipt));
}

void apply_pool_remove(const MailContext& hub, const Mail& mail) {
  const std::vector<std::string> ids = removed_ids(mail["pids"]);
  if (ids.empty()) return;
  const int64_t removed = store::pool_follow_remove(hub.db, ids, text_or_empty(mail["ts"]));
  hub.groups.log_append(
      "follow_remove",
      {{"peer", mail.label()}, {"removed", removed}, {"detail", removal_detail(ids)}});
  hub.log("云端移除事件：{} 移除 {} 个商品，本机同步移出 {} 个", mail.label(), ids.size(), removed);
}

void mail_remove_event(const MailContext& hub, const std::vector<std::string>& product_ids,
                       const std::string& from_name) {
  if (!hub.mailbox.identity().in_group() || hub.is_viewer()) return;
  std::vector<std::string> named = product_ids;
  named.resize(std::min(named.size(), MAX_REMOVED_IDS));
  const bool sent = hub.mailbox.send(CloudGroup::EVERYONE, {{"kind", "pool_remove"},
                                                            {"pids", named},
                                                            {"from", from_name},
                                                            {"ts", hub.db.clock().time_text()}});
  hub.groups.log_append("remove_event", {{"peer", CLOUD_GROUP_NAME},
                                         {"removed", product_ids.size()},
                                         {"ok", sent},
                                         {"err", sent ? "" : MAIL_FAILED}});
}

}  // namespace tesmar::hub
