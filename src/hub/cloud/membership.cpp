/*
 * Handles the local requests that create, join, leave and inspect a cloud group. The service is
 * asked first, and the stored identity changes only once it has answered, so a lost connection
 * leaves the device as it was. Creating, joining, switching role and leaving hold `changing_` from
 * the check to the store, across the network call. Joining and switching role also schedule a pull
 * of the peers' pools.
 */
#include "hub/cloud/membership.h"

#include "base/loose.h"
#include "base/text.h"
#include "hub/cloud/group_post.h"
#include "hub/cloud/mailbox.h"
#include "platform/system.h"

namespace tesmar::hub {
namespace {

using siblings::CloudIdentity;

constexpr const char* LEADER = "leader";
constexpr const char* CLOUD_UNREACHABLE = "云端不可达（检查网络或 config/tesmar.json cloud 节）";
constexpr const char* NOT_JOINED = "未加入云端组";
constexpr size_t GROUP_NAME_CHARS = 40;
constexpr Seconds FIRST_PULL_DELAY{5};

// For logs, since the code admits anyone.
std::string masked(const std::string& invite) {
  // A code such as "AB12CD" is logged as "AB***".
  return first_chars(invite, 2) + "***";
}

std::string text_or(const Json& value, const std::string& fallback) {
  return truthy(value) ? to_text(value) : fallback;
}

// The service's own message is preferred, and the fallback serves when it sent none.
JsonObject refused(const JsonObject& reply, const char* fallback) {
  return json_error(text_or(reply["msg"], fallback));
}

}  // namespace

// Outside a group it answers at once, without asking the service. Otherwise it reports the
// service's view, a membership that has ended, or the stored identity marked offline.
JsonObject CloudMembership::cloud_status() {
  const CloudIdentity me = identity_.get();
  JsonObject status{{"ok", true},
                    {"cloudEnabled", cloud_.load_cloud_config().enabled},
                    {"group", nullptr},
                    {"members", JsonArray()}};
  if (!me.in_group()) {
    status.set("empty", true);
    return status;
  }
  status.set("group",
             JsonObject{{"invite", me.invite}, {"role", me.role}, {"selfName", me.self_name}});

  // No answer becomes an empty object, which is neither a success nor an end of membership, and so
  // falls through to `offline` with the identity kept.
  const JsonObject reply =
      cloud_group_post(cloud_, "/group/members", {{"invite", me.invite}}).value_or(JsonObject());
  if (truthy(reply["ok"])) {
    status.update({{"offline", false},
                   {"groupName", text_or_empty(reply["name"])},
                   {"leaderFp", text_or_empty(reply["leader_fp"])},
                   {"members", reply["members"].items()},
                   {"cloudRole", text_or(reply["role"], me.role)}});
  } else if (ends_membership(reply)) {
    // No lock is held here, so the clear names the invite that was asked about.
    identity_.clear(me.invite);
    status.update({{"empty", true}, {"removed", true}});
  } else {
    status.set("offline", true);
  }
  return status;
}

JsonObject CloudMembership::cloud_create(const JsonObject& request) {
  // Trimming comes first, so a name of blanks alone is refused, and outer blanks do not use up the
  // 40 characters.
  const std::string name = first_chars(trimmed_text(request["name"]), GROUP_NAME_CHARS);
  if (name.empty()) return json_error("组名必填");
  // Of two requests at once, the second waits and then finds the group of the first. Without the
  // lock both could pass the check, and the later would overwrite the invite of the earlier.
  const std::lock_guard lock(changing_);
  if (identity_.get().in_group()) return json_error("本机已在一个云端组（先退出再创建）");

  const std::string self_name = host_name();
  const auto reply =
      cloud_group_post(cloud_, "/group/create", {{"name", name}, {"self_name", self_name}});
  if (!reply) return json_error(CLOUD_UNREACHABLE);
  if (!truthy((*reply)["ok"])) return refused(*reply, "创建失败");
  const std::string invite = text_or_empty((*reply)["invite"]);
  // An empty invite is of no use as an identity, since the mailbox sends nothing without one.
  if (invite.empty()) return json_error("云端未返回邀请码");

  identity_.set_identity({invite, LEADER, self_name});
  log_("云端组已创建：{}（组名：{}）", masked(invite), name);
  note(fmt::format("创建云端组 {}（{}）", masked(invite), name));
  return {{"ok", true}, {"invite", invite}, {"role", LEADER}};
}

JsonObject CloudMembership::cloud_join(const JsonObject& request) {
  // The code is upper-cased before it is sent and stored, so "ab12" joins as "AB12".
  const std::string invite = to_upper(trimmed_text(request["invite"]));
  const std::string name = text_or(trimmed_text(request["name"]), host_name());
  std::string role = trimmed_text(request["role"]);
  // An unknown or missing role becomes editor here, whereas `cloud_role` refuses it.
  if (!siblings::is_member_role(role)) role = siblings::EDITOR;
  if (invite.empty()) return json_error("邀请码必填");
  const std::lock_guard lock(changing_);
  if (identity_.get().in_group()) return json_error("本机已在一个云端组（先退出再加入）");

  const auto reply =
      cloud_group_post(cloud_, "/group/join", {{"invite", invite}, {"name", name}, {"role", role}});
  if (!reply) return json_error(CLOUD_UNREACHABLE);
  if (!truthy((*reply)["ok"])) return refused(*reply, "加入失败");

  // The service has the last word on the role: if viewer was asked for and the reply says editor,
  // editor is stored. The requested role counts only when the reply names none.
  const std::string granted = text_or((*reply)["role"], role);
  identity_.set_identity({invite, granted, name});
  log_("已加入云端组：{}（身份：{}）", masked(invite), granted);
  note("加入云端组 " + masked(invite));
  start_first_pull("入组首次补齐");
  return {{"ok", true}, {"invite", invite}, {"role", granted}};
}

JsonObject CloudMembership::cloud_role(const JsonObject& request) {
  const std::string role = trimmed_text(request["role"]);
  if (!siblings::is_member_role(role)) return json_error("身份只能是 editor/viewer");
  const std::lock_guard lock(changing_);
  const CloudIdentity me = identity_.get();
  if (!me.in_group()) return json_error(NOT_JOINED);
  if (me.role == LEADER) return json_error("组长无需切换身份");

  // A switch is a second join with the invite and name already held, and only the role differs.
  // The leader is turned away above, because joining again would ask for a lesser role.
  const auto reply = cloud_group_post(
      cloud_, "/group/join", {{"invite", me.invite}, {"name", me.self_name}, {"role", role}});
  if (!reply) return json_error("云端不可达，稍后再试");
  if (!truthy((*reply)["ok"])) return refused(*reply, "切换失败");

  identity_.set_role(role);
  groups_.log_append("role_change", {{"peer", CLOUD_GROUP_NAME}, {"role", role}});
  start_first_pull("切换身份后补齐");
  return {{"ok", true}, {"role", role}};
}

JsonObject CloudMembership::cloud_leave() {
  const std::lock_guard lock(changing_);
  const CloudIdentity me = identity_.get();
  // Leaving twice is no error: the second call finds no group and succeeds.
  if (!me.in_group()) return {{"ok", true}, {"empty", true}};

  const auto reply = cloud_group_post(cloud_, "/group/leave", {{"invite", me.invite}});
  // Without an answer the service may still list this device, so the identity stays and the user
  // can try again.
  if (!reply) return json_error("云端不可达——本机身份暂保留，恢复网络后再试");

  // Also after a refusal: the user must be able to leave a group that the service has lost.
  identity_.clear(me.invite);
  log_("已退出云端组{}：{}", truthy((*reply)["disbanded"]) ? "（组长退出，组已解散）" : "",
       masked(me.invite));
  note("退出云端组 " + masked(me.invite));
  return {{"ok", true}};
}

// Takes no lock, because it changes nothing in the stored identity; the invite is read once and
// used for the request.
JsonObject CloudMembership::cloud_kick(const JsonObject& request) {
  const std::string member = trimmed_text(request["fp"]);
  const CloudIdentity me = identity_.get();
  if (!me.in_group()) return json_error(NOT_JOINED);
  if (member.empty()) return json_error("fp 必填");

  const auto reply =
      cloud_group_post(cloud_, "/group/kick", {{"invite", me.invite}, {"fp", member}});
  if (!reply) return json_error("云端不可达");
  if (!truthy((*reply)["ok"])) return refused(*reply, "移除失败");
  note("移除云端组成员 " + short_device_id(member));
  return {{"ok", true}};
}

void CloudMembership::note(const std::string& text) {
  groups_.log_append("cloud_group", {{"note", text}});
}

// The task keeps the bare `reason` pointer until it runs, after the caller has returned, so pass
// only string literals or other text that lasts. The delay lets the request be answered before the
// pull begins.
void CloudMembership::start_first_pull(const char* reason) {
  tasks_.after(
      FIRST_PULL_DELAY, [this, reason] { group_.cloud_pool_pull_all(reason); },
      log_.on_failure("云端首次补拉异常: "));
}

// The handlers refer to `membership` without owning it, so it must outlive the routes. Status is a
// post as well, and it can clear a membership that has ended.
Routes cloud_membership_routes(CloudMembership& membership) {
  return {
      {Method::post, "/api/group/cloud/status", Access::local,
       [&](const Call&) { return membership.cloud_status(); }},
      {Method::post, "/api/group/cloud/create", Access::local,
       [&](const Call& call) { return membership.cloud_create(call.fields()); }},
      {Method::post, "/api/group/cloud/join", Access::local,
       [&](const Call& call) { return membership.cloud_join(call.fields()); }},
      {Method::post, "/api/group/cloud/role", Access::local,
       [&](const Call& call) { return membership.cloud_role(call.fields()); }},
      {Method::post, "/api/group/cloud/leave", Access::local,
       [&](const Call&) { return membership.cloud_leave(); }},
      {Method::post, "/api/group/cloud/kick", Access::local,
       [&](const Call& call) { return membership.cloud_kick(call.fields()); }},
  };
}

}  // namespace tesmar::hub
