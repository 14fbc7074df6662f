#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/json.h"
#include "base/time.h"
#include "siblings/state_file.h"

namespace tesmar::siblings {

constexpr const char* EDITOR = "editor";  // sends and receives
constexpr const char* VIEWER = "viewer";  // only receives

inline bool is_member_role(std::string_view role) {
  return role == EDITOR || role == VIEWER;
}

// A name that another hub or a mail gives, trimmed and cut to at most 64 code points before it is
// kept or shown.
std::string peer_name(std::string_view name);

// This hub in a group that another hub leads.
struct Membership {
  std::string leader_ip;
  std::string role;
  std::string member_id;  // as the leader issued it
  std::string name;

  static Membership from_json(const Json& record);
  JsonObject json() const;
  bool operator==(const Membership&) const = default;
};

// A hub as its leader lists it.
struct Member {
  std::string id;
  std::string name;
  std::string ip;
  std::string role;
  bool online = false;

  static Member from_json(const Json& record);
  JsonObject json() const;
};

// The LAN groups that this hub has joined, the hubs that have joined it, and the group log. Safe
// from any thread. A change is on disk when its call returns; one that cannot be written throws and
// changes nothing. A file damaged by hand reads as empty and is kept: changes to the groups throw
// until it is mended or removed, and log entries are kept in memory only.
class GroupStore {
 public:
  static constexpr double ONLINE_SECONDS = 90;
  static constexpr size_t LOG_SIZE = 500;

  GroupStore(const fs::path& data_dir, Clock clock);

  // In the order of joining, one for each leader.
  std::vector<Membership> memberships_get() const;
  std::optional<Membership> membership(std::string_view leader_ip) const;
  // Both adders throw a "ValueError" for a role that is none of the two.
  void membership_add(const Membership& membership);
  // False for an unknown leader or role.
  bool membership_set_role(std::string_view leader_ip, std::string_view role);
  void membership_remove(std::string_view leader_ip);
  // Forgets every membership; this hub's own members stay.
  void local_clear();

  std::vector<Member> members_list() const;
  // Issues a new id, and replaces the member that had this address.
  Member members_add(const std::string& name, const std::string& ip, const std::string& role);
  // False for an unknown member. An unknown role leaves the stored one.
  bool members_touch(std::string_view member_id, std::string_view role);
  bool members_remove(std::string_view member_id);

  // An entry is `ts`, `kind` and the fields. The oldest give way, and a very long text is cut.
  // Throws only when a sound log cannot be written.
  void log_append(std::string_view kind, const JsonObject& fields);
  // Newest first.
  JsonArray log_list(size_t limit) const;

  // Why a file could not be used when the store opened, one text each.
  std::vector<std::string> problems() const;

 private:
  struct Registration {
    Member member;
    double last_seen = 0;
  };
  struct State {
    std::vector<Membership> memberships;
    std::vector<Registration> members;
  };

  static State state_from(const Json& stored);
  // Runs `edit` on a copy of the state, which is saved and adopted when it returns true.
  bool change(const std::function<bool(State&)>& edit);
  void save(const State& state) const;

  const Clock clock_;
  GuardedFile state_file_;  // guarded by state_mutex_
  GuardedFile log_file_;    // guarded by log_mutex_

  mutable std::mutex state_mutex_;  // guards state_ and its file
  State state_;
  mutable std::mutex log_mutex_;  // guards log_ and its file
  JsonArray log_;
};

}  // namespace tesmar::siblings
