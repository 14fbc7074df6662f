#include "scripts/signature.h"

#include <memory>
#include <string>

#include <openssl/err.h>
#include <openssl/evp.h>

#include "base/digest.h"
#include "base/error.h"

namespace tesmar::scripts {
namespace {

constexpr size_t POINT_SIZE = 32;
constexpr size_t SIGNATURE_SIZE = 64;

// Big-endian hex of one length, so that they compare as texts.
constexpr std::string_view P = "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed";
constexpr std::string_view MINUS_ONE =
    "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffec";
constexpr std::string_view ONE = "0000000000000000000000000000000000000000000000000000000000000001";

// OpenSSL reduces y modulo p and overlooks the sign of a zero x, which RFC 8032 forbids.
bool is_canonical(std::string_view point) {
  std::string big_endian(point.rbegin(), point.rend());
  const bool negative = big_endian.front() & 0x80;
  big_endian.front() &= 0x7F;
  const std::string y = to_hex(big_endian);
  const bool x_is_zero = y == ONE || y == MINUS_ONE;
  return y < P && !(x_is_zero && negative);
}

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

void require(bool condition, const char* complaint) {
  if (!condition) throw Error("AssertionError", complaint);
}

}  // namespace

bool verify(std::string_view pub, std::string_view msg, std::string_view signature) {
  if (pub.size() != POINT_SIZE || signature.size() != SIGNATURE_SIZE) return false;
  if (!is_canonical(pub) || !is_canonical(signature.substr(0, POINT_SIZE))) return false;

  const std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes_of(pub), pub.size()),
      EVP_PKEY_free);
  const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(),
                                                                   EVP_MD_CTX_free);
  const bool valid =
      key && context &&
      EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
      EVP_DigestVerify(context.get(), bytes_of(signature), signature.size(), bytes_of(msg),
                       msg.size()) == 1;
  ERR_clear_error();  // or this thread's next TLS call would take it for its own
  return valid;
}

void selftest() {
  // RFC 8032, section 7.1, TEST 1.
  const std::string pub =
      *from_hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  const std::string signature = *from_hex(
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
      "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
  std::string altered = signature;
  altered.front() ^= 1;

  require(verify(pub, "", signature), "RFC8032 官方向量验签失败");
  require(!verify(pub, "x", signature), "篡改消息被放过");
  require(!verify(pub, "", altered), "篡改签名被放过");
  require(!verify("", "", signature), "畸形公钥未拒绝");
  require(!verify(pub, "", signature.substr(0, SIGNATURE_SIZE - 1)), "畸形签名未拒绝");
}

}  // namespace tesmar::scripts
