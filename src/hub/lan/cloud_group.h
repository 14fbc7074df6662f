#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "hub/lan/push_target.h"

namespace tesmar::hub {

// The cloud group, as far as the LAN code uses it. Any thread may call it. An unreachable service
// is a result, not an exception.
class CloudGroup {
 public:
  // As the recipient of a mail.
  static constexpr const char* EVERYONE = "";

  virtual ~CloudGroup() = default;

  // True only when the mailbox took the mail.
  virtual bool cloud_mail_send(const std::string& to_fp, const JsonObject& payload) = 0;
  // The other members; none outside a group or without an answer.
  virtual std::vector<PushTarget> cloud_push_targets() = 0;
  // Tells the group that these products left the pool, unless this hub is only a viewer there.
  virtual void cloud_remove_event(const std::vector<std::string>& product_ids,
                                  const std::string& from_name) = 0;
  // Asks the other members for their manifests, and returns how many were asked.
  virtual int cloud_pool_pull_all(std::string_view reason) = 0;
};

}  // namespace tesmar::hub
