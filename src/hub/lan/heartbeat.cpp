#include "hub/lan/heartbeat.h"

#include "base/loose.h"
#include "hub/lan/peers.h"

namespace tesmar::hub {
namespace {

using siblings::GroupStore;
using siblings::Membership;

constexpr Seconds HEARTBEAT_PAUSE{30};

void rejoin(GroupStore& groups, const LanTransport& transport, const Log& log,
            const Membership& old) {
  const PeerReply reply = transport.group_post(old.leader_ip, "/api/group/join",
                                               {{"name", old.name}, {"role", old.role}});
  // The user may have left or changed role while the leader answered.
  if (!reply.ok() || groups.membership(old.leader_ip) != old) return;
  Membership renewed = old;
  renewed.member_id = to_text(reply["memberId"]);
  groups.membership_add(renewed);
  log("心跳被拒已自动重新加入（组长 {}）：memberId {} → {}", old.leader_ip, old.member_id,
      renewed.member_id);
}

}  // namespace

PeerReply send_heartbeat(const LanTransport& transport, const Membership& group) {
  return transport.group_post(group.leader_ip, "/api/group/heartbeat",
                              {{"memberId", group.member_id}, {"role", group.role}}, SHORT_CALL);
}

void group_heartbeat(GroupStore& groups, const LanTransport& transport, const Log& log) {
  for (const Membership& group : groups.memberships_get()) {
    try {
      const PeerReply reply = send_heartbeat(transport, group);
      // A leader also refuses a hub whose user has just left the group, which must not be undone.
      if (reply.arrived && !reply.ok() && groups.membership(group.leader_ip) == group) {
        rejoin(groups, transport, log, group);
      }
    } catch (const std::exception& error) {
      log.failure("组网心跳异常: ", error);
    }
  }
}

void start_group_heartbeat(Tasks& tasks, GroupStore& groups, const LanTransport& transport,
                           const Log& log) {
  tasks.repeat({.first = HEARTBEAT_PAUSE, .every = HEARTBEAT_PAUSE},
               [&] { group_heartbeat(groups, transport, log); });
  log("组网心跳线程已启动（有组身份时 30s 一跳，逐组上报）");
}

}  // namespace tesmar::hub
