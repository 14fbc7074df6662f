#include "hub/cloud/meta_mails.h"

#include "hub/cloud/budget.h"
#include "hub/lan/meta_sync.h"

namespace tesmar::hub {
namespace {

constexpr size_t META_REPLY_BOUND = 56320;

JsonObject meta_reply(JsonArray items) {
  for (;; items.resize(items.size() / 2)) {
    JsonObject reply{{"kind", "meta_response"}, {"meta", items}};
    if (cloud_payload_size(reply) <= META_REPLY_BOUND) return reply;
  }
}

store::MetaCounts apply_items(const MailContext& hub, const Mail& mail) {
  return store::pool_meta_apply_remote(hub.db, mail["meta"].items(), "remote:" + mail.label());
}

}  // namespace

void apply_meta_request(const MailContext& hub, const Mail& mail) {
  if (mail.from_fp.empty()) return;
  if (hub.is_viewer()) {
    return hub.log("云端拉取请求已忽略（{}）：本机为观察者身份，不提供编辑数据", mail.from_name);
  }
  const JsonObject reply = meta_reply(store::pool_meta_export(hub.db));
  const bool sent = hub.mailbox.send(mail.from_fp, reply);
  const size_t mailed = sent ? reply["meta"].items().size() : 0;
  hub.log("云端拉取请求（{}）：{}", mail.from_name,
          sent ? fmt::format("已回寄 {} 条", mailed) : "回寄失败");
  hub.groups.log_append("meta_reply", {{"peer", mail.label()},
                                       {"applied", mailed},
                                       {"ok", sent},
                                       {"err", sent ? "" : REPLY_FAILED}});
}

void apply_meta_response(const MailContext& hub, const Mail& mail) {
  const JsonObject peer{{"peer", mail.label()}};
  const auto log_failure = [&](JsonObject entry, const char* why) {
    entry.update({{"ok", false}, {"err", why}});
    hub.groups.log_append("meta_pull", entry);
  };
  if (!mail["meta"].is_array()) return log_failure(peer, "回件非法（对端版本过旧或载荷异常）");
  if (mail["meta"].items().empty()) {
    log_failure(store::MetaCounts().after(peer),
                "回件为空：对方池内没有可同步的编辑数据（对方未入池或无货源/备注/ROI）");
    return hub.log("云端编辑拉取回件：{} 回件为空（对方池内无可同步数据）", mail.label());
  }
  const store::MetaCounts counts = apply_items(hub, mail);
  hub.groups.log_append("meta_pull", counts.after(peer));
  hub.log("云端编辑拉取回件：{} {}", mail.label(), counts_text(counts));
}

void apply_meta_push(const MailContext& hub, const Mail& mail) {
  if (mail["meta"].items().empty()) return;
  const store::MetaCounts counts = apply_items(hub, mail);
  hub.groups.log_append("meta_push_in", counts.after({{"peer", mail.label()}}));
  hub.log("编辑自动推（云端）：{} {}", mail.label(), counts_text(counts));
}

}  // namespace tesmar::hub
