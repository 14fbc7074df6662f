#pragma once

#include <optional>
#include <string>

#include "base/files.h"
#include "fetch/settings.h"

namespace tesmar::fetch {

// When the volume of `folder`, which need not exist yet, has less free space than the floor: the
// start of the message that says so. A volume that cannot be asked counts as having room.
std::optional<std::string> disk_low(const fs::path& folder, const Settings& settings);

// How that message ends when it keeps a batch from starting.
constexpr const char* BATCH_NOT_STARTED = "，视频无法写入，批次未启动。请手动清理视频文件后重试";

}  // namespace tesmar::fetch
