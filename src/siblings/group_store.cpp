#include "siblings/group_store.h"

#include <algorithm>
#include <cmath>

#include "base/digest.h"
#include "base/error.h"
#include "base/loose.h"
#include "base/text.h"

namespace tesmar::siblings {
namespace {

constexpr size_t MEMBER_ID_DIGITS = 12;
constexpr size_t NAME_CHARS = 64;
constexpr size_t LOG_TEXT_CHARS = 1000;  // peers choose some of the texts

void require_member_role(const std::string& role) {
  if (!is_member_role(role)) throw Error("ValueError", "unknown role " + role);
}

std::string role_of(const Json& record) {
  return truthy(record["role"]) ? to_text(record["role"]) : EDITOR;
}

}  // namespace

std::string peer_name(std::string_view name) {
  return first_chars(trim(name), NAME_CHARS);
}

Membership Membership::from_json(const Json& record) {
  return {.leader_ip = text_or_empty(record["leaderIp"]),
          .role = role_of(record),
          .member_id = text_or_empty(record["self"]["id"]),
          .name = text_or_empty(record["self"]["name"])};
}

JsonObject Membership::json() const {
  return {{"leaderIp", leader_ip},
          {"role", role},
          {"self", JsonObject{{"id", member_id}, {"name", name}}}};
}

Member Member::from_json(const Json& record) {
  return {.id = text_or_empty(record["id"]),
          .name = peer_name(text_or_empty(record["name"])),
          .ip = text_or_empty(record["ip"]),
          .role = role_of(record),
          .online = truthy(record["online"])};
}

JsonObject Member::json() const {
  return {{"id", id}, {"name", name}, {"ip", ip}, {"role", role}, {"online", online}};
}

GroupStore::GroupStore(const fs::path& data_dir, Clock clock)
    : clock_(std::move(clock)),
      state_file_(data_dir / "group.json", "data/group.json", GuardedFile::Kind::object),
      log_file_(data_dir / "group-log.json", "data/group-log.json", GuardedFile::Kind::array) {
  if (const std::optional<Json> stored = state_file_.open()) state_ = state_from(*stored);
  if (const std::optional<Json> stored = log_file_.open()) log_ = stored->items();
}

GroupStore::State GroupStore::state_from(const Json& stored) {
  State state;
  for (const Json& record : stored["memberships"].items()) {
    state.memberships.push_back(Membership::from_json(record));
  }
  for (const Json& record : stored["members"].items()) {
    state.members.push_back({Member::from_json(record), to_double(record["lastSeen"]).value_or(0)});
  }
  return state;
}

std::vector<std::string> GroupStore::problems() const {
  std::vector<std::string> found;
  for (const GuardedFile* file : {&state_file_, &log_file_}) {
    if (!file->problem().empty()) found.push_back(file->problem());
  }
  return found;
}

bool GroupStore::change(const std::function<bool(State&)>& edit) {
  const std::lock_guard lock(state_mutex_);
  if (const std::optional<Json> mended = state_file_.before_change()) state_ = state_from(*mended);
  State next = state_;
  if (!edit(next)) return false;
  save(next);
  state_ = std::move(next);
  return true;
}

void GroupStore::save(const State& state) const {
  JsonArray memberships;
  for (const Membership& membership : state.memberships)
    memberships.emplace_back(membership.json());
  JsonArray members;
  for (const Registration& known : state.members) {
    JsonObject record = known.member.json();
    record.take("online");
    record.set("lastSeen", known.last_seen);
    members.emplace_back(std::move(record));
  }
  const JsonObject document{{"memberships", std::move(memberships)},
                            {"members", std::move(members)}};
  write_atomically(state_file_.path(), dump_json(document, {.indent = 2}), OWNER_ONLY);
}

std::vector<Membership> GroupStore::memberships_get() const {
  const std::lock_guard lock(state_mutex_);
  return state_.memberships;
}

std::optional<Membership> GroupStore::membership(std::string_view leader_ip) const {
  for (const Membership& held : memberships_get()) {
    if (held.leader_ip == leader_ip) return held;
  }
  return std::nullopt;
}

void GroupStore::membership_add(const Membership& membership) {
  require_member_role(membership.role);
  change([&](State& state) {
    auto& all = state.memberships;
    const auto held = std::ranges::find(all, membership.leader_ip, &Membership::leader_ip);
    (held == all.end() ? all.emplace_back() : *held) = membership;
    return true;
  });
}

bool GroupStore::membership_set_role(std::string_view leader_ip, std::string_view role) {
  return is_member_role(role) && change([&](State& state) {
           const auto held =
               std::ranges::find(state.memberships, leader_ip, &Membership::leader_ip);
           if (held == state.memberships.end()) return false;
           held->role = role;
           return true;
         });
}

void GroupStore::membership_remove(std::string_view leader_ip) {
  const auto is_it = [&](const Membership& held) { return held.leader_ip == leader_ip; };
  change([&](State& state) { return std::erase_if(state.memberships, is_it) > 0; });
}

void GroupStore::local_clear() {
  change([](State& state) { return !std::exchange(state.memberships, {}).empty(); });
}

std::vector<Member> GroupStore::members_list() const {
  const std::lock_guard lock(state_mutex_);
  std::vector<Member> members;
  for (const Registration& known : state_.members) {
    // Either way, or a clock that was set back would keep a silent member online.
    members.emplace_back(known.member).online =
        std::abs(clock_.now() - known.last_seen) <= ONLINE_SECONDS;
  }
  return members;
}

Member GroupStore::members_add(const std::string& name, const std::string& ip,
                               const std::string& role) {
  require_member_role(role);
  const Member member{
      .id = random_hex(MEMBER_ID_DIGITS), .name = name, .ip = ip, .role = role, .online = true};
  change([&](State& state) {
    std::erase_if(state.members, [&](const Registration& known) { return known.member.ip == ip; });
    state.members.push_back({member, clock_.now()});
    return true;
  });
  return member;
}

bool GroupStore::members_touch(std::string_view member_id, std::string_view role) {
  return change([&](State& state) {
    for (Registration& known : state.members) {
      if (known.member.id != member_id) continue;
      known.last_seen = clock_.now();
      if (is_member_role(role)) known.member.role = role;
      return true;
    }
    return false;
  });
}

bool GroupStore::members_remove(std::string_view member_id) {
  const auto is_it = [&](const Registration& known) { return known.member.id == member_id; };
  return change([&](State& state) { return std::erase_if(state.members, is_it) > 0; });
}

void GroupStore::log_append(std::string_view kind, const JsonObject& fields) {
  JsonObject entry{{"ts", clock_.time_text()}, {"kind", kind}};
  for (const auto& [key, value] : fields) {
    entry.set(key, value.is_text() ? Json(first_chars(value.as_text(), LOG_TEXT_CHARS)) : value);
  }

  const std::lock_guard lock(log_mutex_);
  bool writable = true;
  try {
    if (const std::optional<Json> mended = log_file_.before_change()) log_ = mended->items();
  } catch (const Error&) {
    // What the entry records has happened and must not be answered as failed, so it is kept in
    // memory only and the damaged file is left to the user.
    writable = false;
  }
  JsonArray next;
  next.emplace_back(std::move(entry));
  next.insert(next.end(), log_.begin(), log_.begin() + std::min(log_.size(), LOG_SIZE - 1));
  if (writable) write_atomically(log_file_.path(), dump_json(next), OWNER_ONLY);
  log_ = std::move(next);
}

JsonArray GroupStore::log_list(size_t limit) const {
  const std::lock_guard lock(log_mutex_);
  return {log_.begin(), log_.begin() + std::min(log_.size(), limit)};
}

}  // namespace tesmar::siblings
