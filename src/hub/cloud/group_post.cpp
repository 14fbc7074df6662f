/*
 * Checks that the cloud is configured, posts one request and folds the HTTP status into the JSON
 * answer, so that callers need to look only at `ok`.
 */
#include "hub/cloud/group_post.h"

namespace tesmar::hub {

bool cloud_can_post(const siblings::CloudClient& cloud) {
  const siblings::CloudConfig config = cloud.load_cloud_config();
  return config.usable() && config.has_identity();
}

std::optional<JsonObject> cloud_group_post(const siblings::CloudClient& cloud,
                                           const std::string& path, const JsonObject& body,
                                           Seconds timeout, siblings::NoAnswer no_answer) {
  if (!cloud_can_post(cloud)) return std::nullopt;
  std::optional<siblings::CloudReply> reply = cloud.post(path, body, timeout, no_answer);
  if (!reply || !reply->body.is_object()) return std::nullopt;

  JsonObject answer = std::move(reply->body.as_object());
  answer.set("_code", reply->status);
  // The status outranks the body: a 500 whose body says `ok` true still reads as a failure.
  if (reply->status != 200 && reply->status != 201) answer.set("ok", false);
  return answer;
}

}  // namespace tesmar::hub
