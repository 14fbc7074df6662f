#pragma once

#include <string>
#include <vector>

#include "hub/lan/push_target.h"
#include "hub/log.h"
#include "siblings/cloud_client.h"
#include "siblings/cloud_group_store.h"

namespace tesmar::hub {

// Whether the service answered that this device was removed, or that its group is gone.
bool ends_membership(const JsonObject& reply);

// Enough of a device id to tell members apart in a log.
std::string short_device_id(const std::string& id);

// This hub's place in its cloud group. Outside one it sends nothing. Any thread may use it.
class CloudMailbox {
 public:
  CloudMailbox(const siblings::CloudClient& cloud, siblings::CloudGroupStore& identity,
               const Log& log)
      : cloud_(cloud), identity_(identity), log_(log) {}

  siblings::CloudIdentity identity() const { return identity_.get(); }

  // True only when the service took the mail.
  bool send(const std::string& to_fp, const JsonObject& payload) const;
  // The waiting mails, which also tells the service that this hub is online. Forgets a membership
  // that the service has ended.
  JsonArray poll() const;
  // Without this hub; none without an answer.
  std::vector<PushTarget> other_members() const;

 private:
  // Empty when nothing was sent or nothing came back.
  JsonObject ask(const std::string& invite, const char* path, const JsonObject& fields = {}) const;

  const siblings::CloudClient& cloud_;
  siblings::CloudGroupStore& identity_;
  const Log& log_;
};

}  // namespace tesmar::hub
