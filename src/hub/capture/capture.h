#pragma once

#include <string>

#include "base/json.h"

namespace tesmar::hub {

// One page response that the browser hook has reported.
struct Capture {
  const JsonObject& report;  // as received
  std::string url;
  std::string endpoint;  // "unknown" when the table has no name for it
  std::string hash;

  const Json& body() const { return report["body"]; }
};

// 16 hex digits, the same for equal bodies however their keys are ordered or their texts escaped.
std::string body_hash(const Json& body);

}  // namespace tesmar::hub
