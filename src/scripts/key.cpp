#include "scripts/key.h"

#include "platform/system.h"

namespace tesmar::scripts {

std::string script_pubkey() {
  const std::string given = environment("TESMAR_SCRIPT_PUBKEY");
  return given.empty() ? BUILT_IN_PUBKEY : given;
}

}  // namespace tesmar::scripts
