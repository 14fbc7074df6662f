// "pool_detail_request" and "pool_detail_response": the products that an alignment found missing.
#pragma once

#include <optional>
#include <string>

#include "hub/cloud/mail.h"

namespace tesmar::hub {

// A pooled product's push payload, with links in place of the files, which never travel by mail.
std::optional<JsonObject> product_detail(store::Database& db, const LanTransport& transport,
                                         const std::string& product_id);

// Holds one product and one mail at a time.
void apply_detail_request(const MailContext& hub, const Mail& mail);
void apply_detail_response(const MailContext& hub, const Mail& mail);

}  // namespace tesmar::hub
