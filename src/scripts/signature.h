// Ed25519 as in RFC 8032. The suite only verifies; it holds no private key.
#pragma once

#include <string_view>

namespace tesmar::scripts {

// All three are raw bytes. Whatever is malformed or not canonical gives false.
bool verify(std::string_view pub, std::string_view msg, std::string_view signature);

// Throws an "AssertionError" that names the first failing case.
void selftest();

}  // namespace tesmar::scripts
