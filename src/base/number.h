#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesmar {

// The whole text as a number, as Python's int() and float() read it: white space around it, a
// sign, digits of any script and "_" between digits are fine; "12万" and "0x10" are not.
// parse_int fails beyond 64 bits; parse_double accepts "nan" and "inf", and "1e999" is infinite.
std::optional<int64_t> parse_int(std::string_view text);
// As parse_int, but a whole number beyond 64 bits gives the nearest of them, for a value that is
// clamped afterwards anyway.
std::optional<int64_t> parse_int_saturated(std::string_view text);
std::optional<double> parse_double(std::string_view text);

// The shortest text that reads back as the same double: "100.0", "1e+16", "1e-05", "nan".
std::string double_text(double value);

// Rounds the exact value to `decimals` (0 to 20) places, ties to even: 2.675 gives 2.67.
double round_to(double value, int decimals);

// Towards zero; nothing when the value is not finite or does not fit.
std::optional<int64_t> truncate_to_int(double value);

}  // namespace tesmar
