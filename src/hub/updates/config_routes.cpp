#include "hub/updates/config_routes.h"

#include "base/loose.h"
#include "base/text.h"
#include "hub/lan/delivery.h"
#include "hub/lan/manual_push.h"

namespace tesmar::hub {
namespace {

using siblings::GroupStore;

constexpr const char* CONFIG_PUSH_PATH = "/api/config/push";
constexpr Seconds CONFIG_PUSH_TIMEOUT{10};

JsonObject receive(const ConfigSections& sections, GroupStore& groups, const Log& log,
                   const Call& call) {
  if (!call.is_local() && !groups.membership(call.peer_ip())) {
    return json_error("只接受本机或组长下发的配置");
  }
  const std::string section = text_or_empty(call["section"]);
  JsonObject result = sections.config_receive(section, call["data"]);
  if (truthy(result["ok"])) {
    log("配置下发接收：{} → [{}] ({})", siblings::peer_name(call.text("from", "?")), section,
        result["note"].as_text());
    groups.log_append("config_push_in", {{"peer", siblings::peer_name(text_or_empty(call["from"]))},
                                         {"section", section},
                                         {"note", result["note"]}});
  }
  return result;
}

// Returns the target's row of the results.
JsonObject send_to(GroupStore& groups, const LanTransport& transport, const PushTarget& target,
                   const JsonObject& push) {
  const auto record = [&](const std::string& address, const std::string& error) {
    groups.log_append("config_push_out", {{"peer", target.name},
                                          {"peerIp", address},
                                          {"section", push["section"]},
                                          {"ok", error.empty()},
                                          {"err", error}});
  };
  const auto row = [&](const std::string& name, const std::string& error) {
    return JsonObject{{"name", name}, {"ip", target.ip}, {"ok", error.empty()}, {"error", error}};
  };
  if (target.in_cloud()) {
    record(CLOUD_GROUP_NAME, "云端组不支持配置直推");
    return row(target.name.empty() ? CLOUD_GROUP_NAME : target.name,
               "云端组不支持配置直推（跨网请手动修改）");
  }
  const PeerReply reply =
      transport.group_post(target.ip, CONFIG_PUSH_PATH, push, CONFIG_PUSH_TIMEOUT);
  const std::string error = reply.ok() ? "" : first_chars(reply.error(), REASON_CHARS);
  record(target.ip, error);
  return row(target.label(), error);
}

JsonObject config_send(const ConfigSections& sections, GroupStore& groups,
                       const LanTransport& transport, const Call& call) {
  const std::vector<PushTarget> targets = chosen_targets(call["targets"]);
  if (targets.empty()) return json_error("targets 必填");
  const std::string section = text_or_empty(call["section"]);
  JsonObject mine = sections.config_section_get(section);
  if (!truthy(mine["ok"])) return mine;
  const std::string complaint = config_validate(section, mine["data"]);
  if (!complaint.empty()) return json_error("本机当前配置不合法，拒绝下发：" + complaint);

  const JsonObject push{
      {"section", section}, {"data", mine["data"]}, {"from", sender_name(groups)}};
  JsonArray results;
  for (const PushTarget& target : targets) {
    results.emplace_back(send_to(groups, transport, target, push));
  }
  return {{"ok", true}, {"section", section}, {"results", std::move(results)}};
}

}  // namespace

Routes config_routes(const ConfigSections& sections, GroupStore& groups,
                     const LanTransport& transport, const Log& log) {
  return {
      {Method::post, "/api/config/get", Access::local,
       [&](const Call& call) {
         return sections.config_section_get(text_or_empty(call["section"]));
       }},
      {Method::post, CONFIG_PUSH_PATH, Access::peers,
       [&](const Call& call) { return receive(sections, groups, log, call); }},
      {Method::post, "/api/config/push/send", Access::local,
       [&](const Call& call) { return config_send(sections, groups, transport, call); }},
  };
}

}  // namespace tesmar::hub
