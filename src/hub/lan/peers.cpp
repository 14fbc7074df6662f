#include "hub/lan/peers.h"

#include <algorithm>
#include <set>

namespace tesmar::hub {
namespace {

using siblings::Member;
using siblings::Membership;
using Targets = std::vector<PushTarget>;

PushTarget target_of(const Member& member, const std::string& group) {
  return {member.id, member.name, member.ip, member.online, group, member.role};
}

Targets without_address(Targets hubs, const std::string& own_ip) {
  std::erase_if(hubs, [&](const PushTarget& hub) { return hub.ip.empty() || hub.ip == own_ip; });
  return hubs;
}

// A leader that missed one call stays: no heartbeat says that it is gone.
Targets present(Targets hubs) {
  std::erase_if(hubs, [](const PushTarget& hub) { return !hub.online && hub.ip != hub.group; });
  return hubs;
}

Targets each_address_once(Targets hubs) {
  std::set<std::string> seen;
  Targets distinct;
  for (PushTarget& hub : hubs) {
    if (seen.insert(hub.ip).second) distinct.push_back(std::move(hub));
  }
  return distinct;
}

}  // namespace

Targets LanPeers::hubs_of(const Membership& group) const {
  const std::string& leader = group.leader_ip;
  const PeerReply reply = transport_.group_post(leader, "/api/group/members", {}, SHORT_CALL);
  Targets hubs{{"leader@" + leader, LEADER_NAME, leader, reply.arrived, leader, siblings::EDITOR}};
  if (reply.ok()) {
    for (const Json& record : reply["members"].items()) {
      const Member member = Member::from_json(record);
      // By its id too, since the leader may know this hub by another of its addresses.
      if (group.member_id.empty() || member.id != group.member_id) {
        hubs.push_back(target_of(member, leader));
      }
    }
  }
  return without_address(std::move(hubs), local_ip());
}

Targets LanPeers::own_members() const {
  const std::string own_ip = local_ip();
  Targets hubs;
  for (const Member& member : groups_.members_list()) hubs.push_back(target_of(member, own_ip));
  return without_address(std::move(hubs), own_ip);
}

Targets LanPeers::all_hubs() const {
  const std::vector<Membership> joined = groups_.memberships_get();
  if (joined.empty()) return own_members();
  Targets hubs;
  for (const Membership& group : joined)
    std::ranges::move(hubs_of(group), std::back_inserter(hubs));
  return hubs;
}

Targets LanPeers::push_targets() const {
  return each_address_once(all_hubs());
}

Targets LanPeers::change_targets() const {
  Targets hubs = push_targets();
  std::erase_if(hubs, [&](const PushTarget& hub) {
    const std::optional<Membership> group = groups_.membership(hub.group);
    return !hub.online || (group && group->role != siblings::EDITOR);
  });
  return hubs;
}

Targets LanPeers::pool_sync_peers() const {
  return each_address_once(present(all_hubs()));
}

Targets LanPeers::present_in(const Membership& group) const {
  return present(hubs_of(group));
}

Targets LanPeers::present_members() const {
  return present(own_members());
}

bool LanPeers::knows(const std::string& ip, bool editors_only) const {
  const auto lists_it = [&](const Targets& hubs) {
    return std::ranges::any_of(hubs, [&](const PushTarget& hub) {
      return hub.ip == ip && (!editors_only || hub.role != siblings::VIEWER);
    });
  };
  return groups_.membership(ip) || lists_it(own_members()) ||
         std::ranges::any_of(groups_.memberships_get(),
                             [&](const Membership& group) { return lists_it(hubs_of(group)); });
}

}  // namespace tesmar::hub
