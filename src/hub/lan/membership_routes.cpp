#include "hub/lan/membership_routes.h"

#include <algorithm>

#include "base/loose.h"
#include "base/text.h"
#include "hub/lan/heartbeat.h"
#include "hub/lan/peers.h"

namespace tesmar::hub {
namespace {

using siblings::Member;
using siblings::Membership;

JsonObject outcome(bool ok) {
  return {{"ok", ok}};
}

// Join and leave each serve the user and other hubs, and tell the two apart by the body.
struct MembershipApi {
  Reply join(const Call& call) const {
    Membership wanted{.leader_ip = trim(call.text("leaderIp")),
                      .role = trim(call.text("role")),
                      .name = siblings::peer_name(call.text("name"))};
    if (!wanted.leader_ip.empty() && !call.is_local()) return local_only();
    if (wanted.name.empty()) return refusal(400, "本机名称必填");
    if (!siblings::is_member_role(wanted.role)) wanted.role = siblings::EDITOR;
    return wanted.leader_ip.empty() ? admit(wanted, call.peer_ip()) : join_leader(wanted);
  }

  JsonObject admit(const Membership& wanted, const std::string& ip) const {
    const Member member = groups.members_add(wanted.name, ip, wanted.role);
    log("组员登记：{} @ {} id={} 身份={}", member.name, ip, member.id, member.role);
    return {{"ok", true}, {"memberId", member.id}};
  }

  JsonObject join_leader(Membership group) const {
    const PeerReply reply = transport.group_post(group.leader_ip, "/api/group/join",
                                                 {{"name", group.name}, {"role", group.role}});
    if (!reply.arrived) return json_error(LEADER_UNREACHABLE);
    if (!reply.ok()) return reply.body;
    group.member_id = to_text(reply["memberId"]);
    groups.membership_add(group);
    log("已加入组：组长={} 名称={} 身份={} memberId={}", group.leader_ip, group.name, group.role,
        group.member_id);
    return {{"ok", true},
            {"memberId", reply["memberId"]},
            {"leaderIp", group.leader_ip},
            {"role", group.role}};
  }

  // Anyone can read the ids, so it is the address that shows who is calling.
  bool speaks_for(const Call& call, const std::string& member_id) const {
    return call.is_local() || std::ranges::any_of(groups.members_list(), [&](const Member& member) {
             return member.id == member_id && member.ip == call.peer_ip();
           });
  }

  Reply heartbeat(const Call& call) const {
    const std::string id = trim(call.text("memberId"));
    return outcome(speaks_for(call, id) && groups.members_touch(id, trim(call.text("role"))));
  }

  Reply role(const Call& call) const {
    const std::string leader_ip = trim(call.text("leaderIp"));
    const std::string role = trim(call.text("role"));
    if (!groups.membership_set_role(leader_ip, role)) return outcome(false);
    if (const auto group = groups.membership(leader_ip)) send_heartbeat(transport, *group);
    log("组身份切换：组长={} → {}", leader_ip, role);
    groups.log_append("role_change", {{"peer", leader_ip}, {"role", role}});
    return outcome(true);
  }

  Reply leave(const Call& call) const {
    const std::string id = trim(call.text("memberId"));
    if (!id.empty()) return outcome(speaks_for(call, id) && groups.members_remove(id));
    if (!call.is_local()) return local_only();
    const std::string leader_ip = trim(call.text("leaderIp"));
    return leader_ip.empty() ? leave_all() : leave_one(leader_ip);
  }

  JsonObject leave_one(const std::string& leader_ip) const {
    const std::optional<Membership> group = groups.membership(leader_ip);
    if (!group) return json_error("不在该组");
    groups.membership_remove(leader_ip);
    take_leave(*group);
    log("已退出组：组长={}", leader_ip);
    return outcome(true);
  }

  JsonObject leave_all() const {
    const std::vector<Membership> joined = groups.memberships_get();
    groups.local_clear();
    for (const Membership& group : joined) take_leave(group);
    log("已退出全部组（本机身份已清）");
    return outcome(true);
  }

  // Only once the membership is gone here, or a heartbeat in between would join again.
  void take_leave(const Membership& group) const {
    transport.group_post(group.leader_ip, "/api/group/leave", {{"memberId", group.member_id}},
                         SHORT_CALL);
  }

  Reply remove(const Call& call) const {
    const std::string id = trim(call.text("memberId"));
    if (id.empty()) return refusal(400, "memberId 必填");
    return outcome(groups.members_remove(id));
  }

  Reply members(const Call&) const {
    JsonArray list;
    for (const Member& member : groups.members_list()) list.emplace_back(member.json());
    return JsonObject{{"ok", true}, {"members", std::move(list)}};
  }

  siblings::GroupStore& groups;
  const LanTransport& transport;
  const Log& log;
};

}  // namespace

Routes membership_routes(siblings::GroupStore& groups, const LanTransport& transport,
                         const Log& log) {
  const auto on = [&](auto handler) {
    return std::bind_front(handler, MembershipApi{groups, transport, log});
  };
  return {
      {Method::post, "/api/group/join", Access::peers, on(&MembershipApi::join)},
      {Method::post, "/api/group/heartbeat", Access::peers, on(&MembershipApi::heartbeat)},
      {Method::post, "/api/group/role", Access::local, on(&MembershipApi::role)},
      {Method::post, "/api/group/leave", Access::peers, on(&MembershipApi::leave)},
      {Method::post, "/api/group/remove", Access::local, on(&MembershipApi::remove)},
      {Method::post, "/api/group/members", Access::peers, on(&MembershipApi::members)},
      {Method::get, "/api/group/members", Access::peers, on(&MembershipApi::members)},
  };
}

}  // namespace tesmar::hub
