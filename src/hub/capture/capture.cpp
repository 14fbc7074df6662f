#include "hub/capture/capture.h"

#include "base/digest.h"

namespace tesmar::hub {

std::string body_hash(const Json& body) {
  constexpr size_t DIGITS = 16;
  return sha256_hex(dump_json(body, {.sort_keys = true})).substr(0, DIGITS);
}

}  // namespace tesmar::hub
