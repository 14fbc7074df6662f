#pragma once

#include <string>

namespace tesmar::scripts {

// The key of parameter scripts, in hex: TESMAR_SCRIPT_PUBKEY of the environment, else of the
// build. It is empty by default, and then no script verifies.
std::string script_pubkey();

}  // namespace tesmar::scripts
