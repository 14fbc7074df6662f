#pragma once

#include <string>

#include "base/json.h"

namespace tesmar {

// A refusal as an operation reports it to its caller: {"ok": false, "error": message}.
inline JsonObject json_error(std::string message) {
  return {{"ok", false}, {"error", std::move(message)}};
}

}  // namespace tesmar
