#include "hub/lan/delivery.h"

#include "base/loose.h"
#include "base/text.h"

namespace tesmar::hub {
namespace {

constexpr size_t FAILURE_CHARS = 80;
constexpr size_t ALL_FAILURES_CHARS = 200;

}  // namespace

std::vector<std::string> listed_ids(const Json& list) {
  std::vector<std::string> ids;
  for (const Json& item : checked_array(list)) {
    if (std::string id = trim(to_text(item)); !id.empty()) ids.push_back(std::move(id));
  }
  return ids;
}

JsonObject pool_push_mail(const JsonObject& head, const JsonObject& payload) {
  JsonObject mail{{"kind", "pool_push"}};
  mail.update(head);
  for (const char* key : {"product", "meta", "videos"}) mail.set(key, payload[key]);
  return mail;
}

void copy_filled(const JsonObject& payload, std::initializer_list<std::string_view> lists,
                 JsonObject& mail) {
  for (const std::string_view key : lists) {
    if (truthy(payload[key])) mail.set(key, payload[key]);
  }
}

std::string brief(const std::vector<std::string>& failures) {
  return first_chars(join(failures, "; "), ALL_FAILURES_CHARS);
}

void Broadcast::to_cloud(const JsonObject& mail) {
  if (!lan_.cloud_identity.get().shares_changes()) return;
  if (lan_.cloud.cloud_mail_send(CloudGroup::EVERYONE, mail)) {
    ++sent_;
  } else {
    failures_.emplace_back("云端组：寄信失败");
  }
}

void Broadcast::to_lan(std::string_view path, const JsonObject& body, Seconds timeout) {
  for (const PushTarget& target : lan_.peers.change_targets()) {
    const PeerReply reply = lan_.transport.group_post(target.ip, path, body, timeout);
    if (reply.ok()) {
      ++sent_;
    } else {
      failures_.push_back(target.label() + "：" + first_chars(reply.error(), FAILURE_CHARS));
    }
  }
}

JsonObject Broadcast::after(JsonObject fields) const {
  fields.update({{"sent", sent_}, {"ok", sent_ > 0}, {"err", brief(failures_)}});
  return fields;
}

std::string Broadcast::summary() const {
  return fmt::format("{} 个目标{}{}", sent_, failures_.empty() ? "" : "；失败：",
                     join(failures_, "; "));
}

}  // namespace tesmar::hub
