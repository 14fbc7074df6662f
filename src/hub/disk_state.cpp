#include "hub/disk_state.h"

#include "base/number.h"
#include "base/text.h"
#include "platform/system.h"

namespace tesmar::hub {

void DiskState::note_disk_error(const std::exception& error) {
  const auto* system_error = dynamic_cast<const std::system_error*>(&error);
  const std::string text = to_lower(error.what());
  if ((system_error && system_error->code() == std::errc::no_space_on_device) ||
      contains(text, "disk i/o error") || contains(text, "database or disk is full")) {
    full_ = true;
  }
}

std::optional<double> DiskState::disk_free_gb() const {
  const std::optional<int64_t> bytes = free_disk_bytes(root_);
  if (!bytes) return std::nullopt;
  return round_to(static_cast<double>(*bytes) / (1 << 30), 1);
}

}  // namespace tesmar::hub
