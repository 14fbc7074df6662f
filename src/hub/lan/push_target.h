#pragma once

#include <string>
#include <string_view>

#include "base/json.h"

namespace tesmar::hub {

// With a device id behind it, the address of a member of the cloud group.
constexpr std::string_view CLOUD_ADDRESS_PREFIX = "cloud:";
constexpr const char* CLOUD_GROUP_NAME = "云端组";
constexpr const char* LEADER_NAME = "组长机";

// What logs call a member of the cloud group.
inline std::string cloud_label(const std::string& name) {
  return name + "（云端组）";
}

// A hub that this one can send to.
struct PushTarget {
  std::string id;
  std::string name;
  std::string ip;
  bool online = false;
  std::string group;  // its leader's address, or CLOUD_GROUP_NAME
  std::string role;

  bool in_cloud() const { return ip.starts_with(CLOUD_ADDRESS_PREFIX); }
  // Only of a target in the cloud.
  std::string device_id() const { return ip.substr(CLOUD_ADDRESS_PREFIX.size()); }
  // What logs call it.
  const std::string& label() const { return name.empty() ? ip : name; }

  JsonObject json() const {
    JsonObject record{{"id", id}, {"name", name}, {"ip", ip}};
    if (in_cloud()) record.set("ipLabel", "云端信箱");
    record.update({{"online", online}, {"group", group}, {"role", role}});
    return record;
  }
};

}  // namespace tesmar::hub
