// An alignment is a chain of mails with each peer: a request, one page of its manifest, requests
// for the details that the page shows to be missing, and a request for the next page. Only the
// mails know how far it has come, so a lost one ends the pass and the next starts over.
#pragma once

#include <string_view>

#include "hub/cloud/mail.h"

namespace tesmar::hub {

// Asks every other member but the viewers for its first page. Returns how many were asked.
int request_manifests(const MailContext& hub, std::string_view reason);

// The answer to a request, within the mail budget: its page, and the tombstones after its cursor.
JsonObject manifest_reply(store::Database& db, const JsonObject& request);

void apply_manifest_request(const MailContext& hub, const Mail& mail);
void apply_manifest_response(const MailContext& hub, const Mail& mail);

}  // namespace tesmar::hub
