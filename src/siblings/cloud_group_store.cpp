#include "siblings/cloud_group_store.h"

#include "base/loose.h"

namespace tesmar::siblings {

CloudGroupStore::CloudGroupStore(const fs::path& data_dir)
    : file_(data_dir / "cloud-group.json", "data/cloud-group.json", GuardedFile::Kind::object) {
  if (const std::optional<Json> stored = file_.open()) identity_ = identity_from(*stored);
}

CloudIdentity CloudGroupStore::identity_from(const Json& stored) {
  return {.invite = text_or_empty(stored["invite"]),
          .role = text_or_empty(stored["role"]),
          .self_name = text_or_empty(stored["self_name"])};
}

void CloudGroupStore::mended() {
  if (const std::optional<Json> stored = file_.before_change()) identity_ = identity_from(*stored);
}

CloudIdentity CloudGroupStore::get() const {
  const std::lock_guard lock(mutex_);
  return identity_;
}

void CloudGroupStore::set_identity(const CloudIdentity& identity) {
  const std::lock_guard lock(mutex_);
  mended();
  replace(identity);
}

void CloudGroupStore::set_role(const std::string& role) {
  const std::lock_guard lock(mutex_);
  mended();
  if (identity_.in_group()) replace({identity_.invite, role, identity_.self_name});
}

bool CloudGroupStore::clear(const std::string& invite) {
  const std::lock_guard lock(mutex_);
  mended();
  if (identity_.invite != invite) return false;
  replace({});
  return true;
}

void CloudGroupStore::replace(const CloudIdentity& identity) {
  const JsonObject document{
      {"invite", identity.invite}, {"role", identity.role}, {"self_name", identity.self_name}};
  write_atomically(file_.path(), dump_json(document, {.indent = 2}), OWNER_ONLY);
  identity_ = identity;
}

}  // namespace tesmar::siblings
