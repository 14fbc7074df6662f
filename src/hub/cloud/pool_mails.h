// "pool_push" and "pool_remove": single changes of the pool, as they happen.
#pragma once

#include <string>
#include <vector>

#include "hub/cloud/mail.h"

namespace tesmar::hub {

void apply_pool_push(const MailContext& hub, const Mail& mail);
// Whatever this hub's own switch and role.
void apply_pool_remove(const MailContext& hub, const Mail& mail);

// Names at most 400 products. The others, like a mail that fails, follow by alignment.
void mail_remove_event(const MailContext& hub, const std::vector<std::string>& product_ids,
                       const std::string& from_name);

}  // namespace tesmar::hub
