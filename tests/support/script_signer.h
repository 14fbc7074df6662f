#pragma once

#include <string>

#include "base/json.h"

namespace tesmar::test {

// The publisher of parameter scripts, with a fresh key.
class ScriptSigner {
 public:
  ScriptSigner();

  std::string pubkey_hex() const;
  std::string signature_hex(std::string_view message) const;
  // The document with its `sig`, and with a `version` and a far `expires_at` unless it has its own.
  JsonObject sign(const Json& document) const;

 private:
  std::string seed_;
};

}  // namespace tesmar::test
