/*
 * Sorts exceptions by their dynamic type and error code, to give them short kind names and to tell
 * permission failures from others.
 */
#include "base/error.h"

#include <new>
#include <system_error>

namespace tesmar {

void throw_os_error(const std::string& what, int code) {
  throw std::system_error(code, std::generic_category(), what);
}

std::string_view error_kind(const std::exception& error) {
  // Our own type carries its kind. Below, std::filesystem::filesystem_error gives "OSError"
  // because it derives from std::system_error.
  if (const auto* own = dynamic_cast<const Error*>(&error)) return own->kind();
  if (dynamic_cast<const std::system_error*>(&error)) return "OSError";
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "MemoryError";
  return "RuntimeError";
}

bool is_permission_error(const std::exception& error) {
  const auto* system = dynamic_cast<const std::system_error*>(&error);
  // These two conditions stand for EACCES and EPERM.
  return system && (system->code() == std::errc::permission_denied ||
                    system->code() == std::errc::operation_not_permitted);
}

std::string describe(const std::exception& error) {
  return std::string(error_kind(error)) + ": " + error.what();
}

}  // namespace tesmar
