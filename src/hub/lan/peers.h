#pragma once

#include <string>
#include <vector>

#include "hub/lan/push_target.h"
#include "hub/lan/transport.h"
#include "siblings/group_store.h"

namespace tesmar::hub {

// For the calls about membership, which a hub answers from memory.
constexpr Seconds SHORT_CALL{6};

// Who else is on the LAN: the hubs of the groups that this one has joined or, when it has joined
// none, its own members. Nothing is cached: each answer asks the leaders, one after another. No
// list holds this hub itself.
class LanPeers {
 public:
  LanPeers(const siblings::GroupStore& groups, const LanTransport& transport)
      : groups_(groups), transport_(transport) {}

  std::string local_ip() const { return transport_.local_ip(); }

  // Each address once, under the group that lists it first.
  std::vector<PushTarget> push_targets() const;
  // Those that get this hub's changes: online, and listed under a group in which it is no viewer.
  std::vector<PushTarget> change_targets() const;
  // Those worth asking for their pool, each address once: every leader, and the members online.
  std::vector<PushTarget> pool_sync_peers() const;

  // The same for a single group that this hub has joined, and for the one that it leads.
  std::vector<PushTarget> present_in(const siblings::Membership& group) const;
  std::vector<PushTarget> present_members() const;

  // Whether the hub at `ip` leads this one, or is a member of a group that they share; the second
  // also asks that it be no viewer there. Members of another hub's group are asked of their leader.
  bool is_member(const std::string& ip) const { return knows(ip, false); }
  bool is_editor(const std::string& ip) const { return knows(ip, true); }

 private:
  bool knows(const std::string& ip, bool editors_only) const;
  std::vector<PushTarget> hubs_of(const siblings::Membership& group) const;
  std::vector<PushTarget> own_members() const;
  std::vector<PushTarget> all_hubs() const;

  const siblings::GroupStore& groups_;
  const LanTransport& transport_;
};

}  // namespace tesmar::hub
