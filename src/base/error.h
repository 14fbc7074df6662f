#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tesmar {

// A failure with a short kind name ("TypeError", "TimeoutError") that logs and replies show.
class Error : public std::runtime_error {
 public:
  // `kind` must be a literal.
  Error(const char* kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

  std::string_view kind() const { return kind_; }

 private:
  const char* kind_;
};

// Throws a std::system_error for `code`, saying `what` was being done.
[[noreturn]] void throw_os_error(const std::string& what, int code = errno);

// The kind name of any exception; system and file-system errors are "OSError".
std::string_view error_kind(const std::exception& error);

// Whether the system refused for lack of rights.
bool is_permission_error(const std::exception& error);

// "Kind: message".
std::string describe(const std::exception& error);

}  // namespace tesmar
