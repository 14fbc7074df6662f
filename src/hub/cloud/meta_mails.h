// "meta_request", "meta_response" and "meta_push": metadata without its product.
#pragma once

#include "hub/cloud/mail.h"

namespace tesmar::hub {

// Answers with one mail: the whole pool's metadata, halved until it fits.
void apply_meta_request(const MailContext& hub, const Mail& mail);
void apply_meta_response(const MailContext& hub, const Mail& mail);
void apply_meta_push(const MailContext& hub, const Mail& mail);

}  // namespace tesmar::hub
