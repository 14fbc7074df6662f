// The switches of the configuration's `group` section, for Config::group_flag.
#pragma once

#include <string_view>

namespace tesmar::hub {

// Every change of a pooled product goes to the group. The next two then stand aside.
constexpr std::string_view PUSH_SYNC = "pushSync";
// A product goes to the group when it enters the pool.
constexpr std::string_view AUTO_PUSH = "autoPush";
// Edited metadata goes to the group.
constexpr std::string_view META_AUTO_PUSH = "metaAutoPush";
// Removals are announced, and alignment does not even ask for what was removed here.
constexpr std::string_view FOLLOW_REMOVE = "followRemove";

}  // namespace tesmar::hub
