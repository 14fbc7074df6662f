#pragma once

#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

namespace tesmar::fuzz {

// A broken rule ends the program, and libFuzzer then keeps the input.
inline void require(bool holds, std::string_view rule, std::string_view detail = "") {
  if (holds) return;
  fmt::print(stderr, "BROKEN: {}\n{}\n", rule, detail);
  std::abort();
}

}  // namespace tesmar::fuzz
