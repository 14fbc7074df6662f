#pragma once

#include <string>

#include "base/error.h"

namespace tesmar::fetch {

// An expected failure: a message for the user and a short upper-case code.
class Fail : public Error {
 public:
  // `code` must be a literal.
  explicit Fail(const std::string& message, const char* code = "FAILED")
      : Error("Fail", message), code_(code) {}

  std::string_view code() const { return code_; }

 private:
  const char* code_;
};

inline Fail stopped() {
  return Fail("批次被手动终止", "STOPPED");
}

}  // namespace tesmar::fetch
