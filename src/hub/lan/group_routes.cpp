#include "hub/lan/group_routes.h"

#include <algorithm>
#include <array>

#include "base/loose.h"
#include "hub/lan/settings.h"
#include "platform/system.h"

namespace tesmar::hub {
namespace {

using siblings::GroupStore;

constexpr int64_t DEFAULT_LOG_ENTRIES = 200;

struct Toggle {
  std::string_view key;
  const char* path;
  std::string_view label;
};

constexpr std::array TOGGLES{
    Toggle{PUSH_SYNC, "/api/group/pushsync", "自动同步（修改即推送）"},
    Toggle{AUTO_PUSH, "/api/group/autopush", "入池自动推"},
    Toggle{META_AUTO_PUSH, "/api/group/metaautopush", "编辑自动推"},
    Toggle{FOLLOW_REMOVE, "/api/group/followremove", "组员移除跟随"},
};

JsonObject set_toggle(Config& config, const Log& log, const Toggle& toggle, bool enabled) {
  config.patch_app_config("group", {{toggle.key, enabled}});
  log("{}已{}", toggle.label, enabled ? "开启" : "关闭");
  return {{"ok", true}, {toggle.key, enabled}};
}

JsonObject local_state(const GroupStore& groups, const LanPeers& peers, const Config& config,
                       bool on_lan) {
  JsonArray memberships;
  for (const auto& group : groups.memberships_get()) memberships.emplace_back(group.json());
  JsonObject state{{"ok", true},
                   {"memberships", std::move(memberships)},
                   {"lan", on_lan},
                   {"localIp", peers.local_ip()}};
  for (const Toggle& toggle : TOGGLES) state.set(toggle.key, config.group_flag(toggle.key));
  return state;
}

JsonObject all_targets(const LanPeers& peers, CloudGroup& cloud) {
  JsonArray targets;
  for (const PushTarget& target : peers.push_targets()) targets.emplace_back(target.json());
  for (const PushTarget& target : cloud.cloud_push_targets()) targets.emplace_back(target.json());
  return {{"ok", true}, {"targets", std::move(targets)}};
}

JsonObject group_log(const GroupStore& groups, const Json& limit) {
  const int64_t wanted =
      truthy(limit) ? to_int(limit).value_or(DEFAULT_LOG_ENTRIES) : DEFAULT_LOG_ENTRIES;
  return {{"ok", true}, {"logs", groups.log_list(std::max<int64_t>(wanted, 1))}};
}

}  // namespace

Routes group_routes(const GroupStore& groups, const LanPeers& peers, CloudGroup& cloud,
                    Config& config, const Log& log, bool on_lan) {
  Routes routes{
      {Method::get, "/api/group/local", Access::local,
       [&, on_lan](const Call&) { return local_state(groups, peers, config, on_lan); }},
      {Method::get, "/api/group/hostname", Access::local,
       [](const Call&) {
         return JsonObject{{"ok", true}, {"hostname", host_name()}};
       }},
      {Method::post, "/api/group/push/targets", Access::local,
       [&](const Call&) { return all_targets(peers, cloud); }},
      {Method::post, "/api/group/log", Access::local,
       [&](const Call& call) { return group_log(groups, call["limit"]); }},
  };
  for (const Toggle& toggle : TOGGLES) {
    routes.push_back({Method::post, toggle.path, Access::local, [&, toggle](const Call& call) {
                        return set_toggle(config, log, toggle, call.flag("enabled"));
                      }});
  }
  return routes;
}

}  // namespace tesmar::hub
