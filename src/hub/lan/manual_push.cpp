#include "hub/lan/manual_push.h"

#include <algorithm>

#include "base/loose.h"
#include "base/result.h"
#include "base/text.h"
#include "hub/lan/delivery.h"
#include "hub/lan/file_push.h"
#include "platform/system.h"
#include "store/replication/push_payload.h"

namespace tesmar::hub {
namespace {

constexpr size_t MAX_PRODUCTS = 20;

std::vector<std::string> chosen_products(const Json& list) {
  std::vector<std::string> ids;
  for (const std::string& id : listed_ids(list)) {
    if (std::ranges::count(ids, id) == 0) ids.push_back(id);
    if (ids.size() == MAX_PRODUCTS) break;
  }
  return ids;
}

struct Order {
  std::vector<std::string> product_ids;
  std::string from;
  bool with_files = false;
  bool with_links = false;
};

// An order carried out for one target.
class Shipment {
 public:
  Shipment(const LanContext& lan, const Order& order, const PushTarget& target)
      : lan_(lan), order_(order), target_(target) {}

  JsonObject send() {
    for (const std::string& id : order_.product_ids) send_product(id);
    const bool in_cloud = target_.in_cloud();
    const bool ok = errors_.empty();
    lan_.groups.log_append("push_out", {{"peer", target_.name},
                                        {"peerIp", in_cloud ? CLOUD_GROUP_NAME : target_.ip},
                                        {"products", in_cloud ? mails_ : order_.product_ids.size()},
                                        {"files", files_},
                                        {"ok", ok},
                                        {"err", brief(errors_)}});
    const bool files_stayed = ok && in_cloud && order_.with_files;
    return {{"name", in_cloud && target_.name.empty() ? CLOUD_GROUP_NAME : target_.label()},
            {"ip", target_.ip},
            {"ok", ok},
            {"files", files_},
            {"error",
             files_stayed ? "已入云端信箱；成品文件不经云端，跨网请手动拷贝" : brief(errors_)}};
  }

 private:
  void send_product(const std::string& id) {
    std::optional<JsonObject> payload = store::pool_push_payload(lan_.db, id);
    if (!payload) return fail(id, "商品不在池子");
    payload->set("from", order_.from);
    if (order_.with_links) {
      payload->set("fileLinks", file_links_for(lan_.transport, id, (*payload)["files"].items()));
    }
    target_.in_cloud() ? mail(id, *payload) : post(id, *payload);
  }

  void mail(const std::string& id, const JsonObject& payload) {
    JsonObject mail = pool_push_mail({{"from", order_.from}}, payload);
    copy_filled(payload, {"doneVideos", "deletedVideos", "fileLinks"}, mail);
    if (!lan_.cloud.cloud_mail_send(target_.device_id(), mail)) return fail(id, MAIL_FAILED);
    ++mails_;
  }

  void post(const std::string& id, JsonObject& payload) {
    for (Json& file : payload.find("files")->as_array()) file.as_object().set("productId", id);
    const PeerReply reply = lan_.transport.group_post(target_.ip, PUSH_PATH, payload, PUSH_TIMEOUT);
    if (!reply.ok()) return fail(id, reply.error());
    if (!order_.with_files) return;
    for (const Json& file : payload["files"].items()) upload(id, file);
  }

  void upload(const std::string& id, const Json& file) {
    const std::string& path = file["file_path"].as_text();
    if (!is_file(path)) return;
    if (!push_file(lan_, target_.ip, id, file)) return fail(id, "文件发送失败 " + base_name(path));
    ++files_;
  }

  void fail(const std::string& id, const std::string& why) { errors_.push_back(id + ": " + why); }

  const LanContext& lan_;
  const Order& order_;
  const PushTarget& target_;
  size_t mails_ = 0;
  size_t files_ = 0;
  std::vector<std::string> errors_;
};

}  // namespace

std::vector<PushTarget> chosen_targets(const Json& list) {
  std::vector<PushTarget> targets;
  // Whatever is no list of maps names no target.
  for (const Json& item : list.items()) {
    const PushTarget target{.name = text_or_empty(item["name"]), .ip = trimmed_text(item["ip"])};
    if (!target.ip.empty()) targets.push_back(target);
  }
  return targets;
}

std::string sender_name(const siblings::GroupStore& groups) {
  const std::vector<siblings::Membership> joined = groups.memberships_get();
  return joined.empty() ? host_name() : joined.front().name;
}

JsonObject push_send(const LanContext& lan, const JsonObject& request) {
  const Order order{.product_ids = chosen_products(request["productIds"]),
                    .from = sender_name(lan.groups),
                    .with_files = truthy(request["withFiles"]),
                    .with_links = truthy(request["withLinks"])};
  const std::vector<PushTarget> targets = chosen_targets(request["targets"]);
  if (order.product_ids.empty() || targets.empty()) return json_error("productIds 与 targets 必填");

  JsonArray results;
  for (const PushTarget& target : targets)
    results.emplace_back(Shipment(lan, order, target).send());
  return {{"ok", true}, {"results", std::move(results)}};
}

}  // namespace tesmar::hub
