#pragma once

#include <mutex>
#include <string>

#include "base/files.h"
#include "siblings/state_file.h"

namespace tesmar::siblings {

// This installation in its cloud group; all empty when it is in none.
struct CloudIdentity {
  std::string invite;  // admits anyone who knows it
  std::string role;    // "leader", "editor" or "viewer"
  std::string self_name;

  bool in_group() const { return !invite.empty(); }
  // Whether this hub's changes go out to the group.
  bool shares_changes() const { return in_group() && (role == "leader" || role == "editor"); }
  bool operator==(const CloudIdentity&) const = default;
};

// Keeps the identity in a file that only its owner can read. Safe from any thread. A change that
// cannot be written throws and changes nothing. A file damaged by hand reads as no group and is
// kept: changes throw until it is mended or removed.
class CloudGroupStore {
 public:
  explicit CloudGroupStore(const fs::path& data_dir);

  CloudIdentity get() const;
  void set_identity(const CloudIdentity& identity);
  // Does nothing outside a group.
  void set_role(const std::string& role);
  // Forgets the identity if it is still that of this group, and says so: a late answer about one
  // group must not end the membership of the next.
  bool clear(const std::string& invite);

  // Why the file could not be used when the store opened, or "".
  const std::string& problem() const { return file_.problem(); }

 private:
  static CloudIdentity identity_from(const Json& stored);
  // Adopts the file if it was damaged and has been mended since; throws while it is still damaged.
  void mended();
  void replace(const CloudIdentity& identity);

  mutable std::mutex mutex_;  // guards identity_ and the file
  GuardedFile file_;
  CloudIdentity identity_;
};

}  // namespace tesmar::siblings
