// Digests and random bytes, all as lower-case hex.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tesmar {

std::string to_hex(std::string_view bytes);
std::optional<std::string> from_hex(std::string_view hex);

std::string md5_hex(std::string_view bytes);
std::string sha1_hex(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);
std::string file_sha256_hex(const std::filesystem::path& file);
std::string hmac_sha256_hex(std::string_view key, std::string_view message);

// Fit for secrets.
std::string random_hex(size_t digits);

}  // namespace tesmar
