#include "fetch/disk.h"

#include <fmt/format.h>

#include "platform/system.h"

namespace tesmar::fetch {

std::optional<std::string> disk_low(const fs::path& folder, const Settings& settings) {
  constexpr double GIB = 1 << 30;
  fs::path existing = resolved(folder);
  while (existing.has_relative_path() && !path_exists(existing)) existing = existing.parent_path();

  const std::optional<int64_t> bytes = free_disk_bytes(existing);
  if (!bytes || *bytes / GIB >= settings.disk_floor_gb) return std::nullopt;
  return fmt::format("磁盘空间不足：{} 剩余 {:.1f}GB（水位 {}GB）", existing.string(), *bytes / GIB,
                     settings.disk_floor_gb);
}

}  // namespace tesmar::fetch
