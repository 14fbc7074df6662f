// What no parameter script can change; the rest is in settings.h.
#pragma once

#include <array>
#include <string_view>

namespace tesmar::fetch {

// The accounts that the host program holds, in the order of their rotation.
constexpr std::array<std::string_view, 3> SLOTS{"worker-1", "worker-2", "worker-3"};

struct PortRange {
  int first;
  int last;
};
constexpr PortRange PORT_RANGE{8795, 8805};

constexpr int PART_RETRIES = 3;

constexpr const char* UA_MOBILE =
    "Mozilla/5.0 (Linux; Android 13) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Mobile Safari/537.36";
constexpr const char* UA_IPHONE =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 16_6 like Mac OS X) AppleWebKit/605.1.15 "
    "(KHTML, like Gecko) Version/16.6 Mobile/15E148 Safari/604.1";

}  // namespace tesmar::fetch
