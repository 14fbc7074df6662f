/*
 * Turns bytes into hex and back, and computes digests, keyed digests and random strings through
 * OpenSSL. The hash functions share one helper that is set up with a method, fed any number of
 * times and read once. File hashing feeds it piece by piece, so memory does not grow with the
 * file. A refusal by OpenSSL becomes an Error.
 */
#include "base/digest.h"

#include <charconv>
#include <memory>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "base/error.h"
#include "base/files.h"

namespace tesmar {
namespace {

void check(bool succeeded) {
  if (!succeeded) throw Error("CryptoError", "OpenSSL refused the operation");
}

unsigned char* bytes_of(std::string& text) {
  return reinterpret_cast<unsigned char*>(text.data());
}

class Digest {
 public:
  explicit Digest(const EVP_MD* method) {
    check(context_ && EVP_DigestInit_ex(context_.get(), method, nullptr));
  }

  Digest& add(std::string_view bytes) {
    check(EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()));
    return *this;
  }

  // Finishing closes the context to further input, so this is the last call on a Digest.
  std::string hex() {
    std::string digest(EVP_MD_CTX_get_size(context_.get()), '\0');
    check(EVP_DigestFinal_ex(context_.get(), bytes_of(digest), nullptr));
    return to_hex(digest);
  }

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context_{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

}  // namespace

std::string to_hex(std::string_view bytes) {
  constexpr std::string_view DIGITS = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  // The byte must be unsigned: a negative char would shift to a negative index.
  for (const unsigned char byte : bytes) {
    hex += DIGITS[byte >> 4];
    hex += DIGITS[byte & 0x0F];
  }
  return hex;
}

std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (const char* at = hex.data(); at != hex.data() + hex.size(); at += 2) {
    unsigned char byte = 0;
    // Both characters must be consumed, so "4g" fails after the first. Upper-case digits are taken
    // too.
    if (std::from_chars(at, at + 2, byte, 16).ptr != at + 2) return std::nullopt;
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

std::string md5_hex(std::string_view bytes) {
  return Digest(EVP_md5()).add(bytes).hex();
}

std::string sha1_hex(std::string_view bytes) {
  return Digest(EVP_sha1()).add(bytes).hex();
}

std::string sha256_hex(std::string_view bytes) {
  return Digest(EVP_sha256()).add(bytes).hex();
}

std::string file_sha256_hex(const std::filesystem::path& file) {
  Digest digest(EVP_sha256());
  File::open(file).read_pieces([&](std::string_view piece) { digest.add(piece); });
  return digest.hex();
}

std::string hmac_sha256_hex(std::string_view key, std::string_view message) {
  // A SHA-256 code is 32 bytes long, and HMAC writes that many without being told the room.
  std::string mac(32, '\0');
  check(HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), bytes_of(mac),
             nullptr));
  return to_hex(mac);
}

std::string random_hex(size_t digits) {
  // Rounded up for an odd count: 5 digits take 3 bytes, whose 6 digits are cut to 5.
  std::string bytes((digits + 1) / 2, '\0');
  // RAND_bytes can return -1, which would count as true without the comparison.
  check(RAND_bytes(bytes_of(bytes), static_cast<int>(bytes.size())) == 1);
  return to_hex(bytes).substr(0, digits);
}

}  // namespace tesmar
