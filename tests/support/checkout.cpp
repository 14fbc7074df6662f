/*
 * Finds files of the checkout and reads test vectors kept as one JSON value a line.
 */
#include "support/checkout.h"

#include "base/text.h"

namespace tesmar::test {

fs::path checkout_file(const fs::path& relative) {
  return TESMAR_CHECKOUT / relative;
}

std::vector<Json> outside_vectors(const std::string& name) {
  std::vector<Json> lines;
  // A file that cannot be read counts as empty text and gives an empty list.
  const auto text = try_read_file(checkout_file("../shared/vectors") / name);
  for (const std::string& line : split(text.value_or(""), "\n")) {
    if (!line.empty()) lines.push_back(parse_json(line));
  }
  return lines;
}

std::string from_base64(std::string_view text) {
  constexpr std::string_view DIGITS =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned held = 0;
  int bits = 0;
  for (const char digit : before(text, "=")) {
    // At most 7 bits wait before 6 more come in, so 16 bits hold all that is still needed. For
    // "TQ==" the digits 19 and 16 give 19 * 64 + 16 = 1232 in 12 bits; shifted right by 4 that is
    // 77, the letter M.
    held = (held << 6 | DIGITS.find(digit)) & 0xFFFF;
    if ((bits += 6) >= 8) bytes += static_cast<char>(held >> (bits -= 8));
  }
  return bytes;
}

}  // namespace tesmar::test
