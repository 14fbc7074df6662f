#pragma once

#include <optional>
#include <string>

#include "siblings/cloud_client.h"

namespace tesmar::hub {

constexpr Seconds CLOUD_GROUP_TIMEOUT{8};

// Whether a request could go out at all: the cloud is on, has an address and an identity to sign
// with.
bool cloud_can_post(const siblings::CloudClient& cloud);

// One signed request to the cloud service. Its answer gains `_code`, the HTTP status, and has `ok`
// false unless that is 200 or 201. Nothing when it cannot post (nothing is then sent), or when no
// JSON object came back; when no answer came at all, as `no_answer` says.
std::optional<JsonObject> cloud_group_post(
    const siblings::CloudClient& cloud, const std::string& path, const JsonObject& body,
    Seconds timeout = CLOUD_GROUP_TIMEOUT,
    siblings::NoAnswer no_answer = siblings::NoAnswer::nothing);

}  // namespace tesmar::hub
