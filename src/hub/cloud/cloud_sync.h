#pragma once

#include "hub/cloud/mail.h"
#include "hub/lan/cloud_group.h"
#include "platform/tasks.h"

namespace tesmar::hub {

// Shares the pool with the cloud group, by mail. Outside a group it does nothing.
class CloudSync final : public CloudGroup {
 public:
  explicit CloudSync(const MailContext& hub) : hub_(hub) {}

  bool cloud_mail_send(const std::string& to_fp, const JsonObject& payload) override;
  std::vector<PushTarget> cloud_push_targets() override;
  void cloud_remove_event(const std::vector<std::string>& product_ids,
                          const std::string& from_name) override;
  int cloud_pool_pull_all(std::string_view reason) override;

  // Applies the waiting mails in order. One that fails is logged, and never tried again.
  void collect_mail() const;

  void start_cloud_group_mail(Tasks& tasks) const;
  void start_cloud_pool_sync(Tasks& tasks);

 private:
  const MailContext hub_;
};

}  // namespace tesmar::hub
