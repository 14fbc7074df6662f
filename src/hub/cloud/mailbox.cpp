/*
 * Wraps the group mail requests to the cloud service. Each goes through `ask`, which adds the
 * invite and turns every lack of an answer into an empty object, so callers simply find `ok`
 * missing. Polling also notices when the service has ended the membership.
 */
#include "hub/cloud/mailbox.h"

#include "base/loose.h"
#include "base/text.h"
#include "hub/cloud/group_post.h"
#include "siblings/group_store.h"

namespace tesmar::hub {

// An empty reply has no `err`, so an unreachable service does not count as the end of a
// membership.
bool ends_membership(const JsonObject& reply) {
  return !truthy(reply["ok"]) && (reply["err"] == "not_member" || reply["err"] == "no_group");
}

std::string short_device_id(const std::string& id) {
  return first_chars(id, 8);
}

JsonObject CloudMailbox::ask(const std::string& invite, const char* path,
                             const JsonObject& fields) const {
  if (invite.empty()) return {};
  JsonObject body{{"invite", invite}};
  body.update(fields);
  return cloud_group_post(cloud_, path, body).value_or(JsonObject());
}

bool CloudMailbox::send(const std::string& to_fp, const JsonObject& payload) const {
  const JsonObject mail{{"to_fp", to_fp}, {"payload", payload}};
  return truthy(ask(identity().invite, "/group/mail/send", mail)["ok"]);
}

JsonArray CloudMailbox::poll() const {
  // The invite is read once, so the membership cleared below is the one that was asked about, even
  // if another thread changes the identity meanwhile.
  const std::string invite = identity().invite;
  const JsonObject reply = ask(invite, "/group/mail/poll");
  if (truthy(reply["ok"])) return checked_array(reply["mail"]);
  if (ends_membership(reply) && identity_.clear(invite)) {
    log_("云端组身份已失效（被移除或组解散），本机云端组身份已清除");
  }
  return {};
}

std::vector<PushTarget> CloudMailbox::other_members() const {
  const JsonObject reply = ask(identity().invite, "/group/members");
  if (!truthy(reply["ok"])) return {};

  const std::string own_id = cloud_.load_cloud_config().device_id;
  std::vector<PushTarget> members;
  for (const Json& member : reply["members"].items()) {
    const std::string id = text_or_empty(member["fp"]);
    if (id.empty() || id == own_id) continue;
    // The address is the cloud prefix plus the member's id. A member without a role counts as an
    // editor, and so is asked for its manifest too.
    members.push_back(
        {.id = id,
         .name = siblings::peer_name(text_or_empty(member["name"])),
         .ip = std::string(CLOUD_ADDRESS_PREFIX) + id,
         .online = truthy(member["online"]),
         .group = CLOUD_GROUP_NAME,
         .role = truthy(member["role"]) ? to_text(member["role"]) : siblings::EDITOR});
  }
  return members;
}

}  // namespace tesmar::hub
