#include "support/script_signer.h"

#include <memory>

#include <openssl/evp.h>

#include "base/digest.h"

namespace tesmar::test {
namespace {

unsigned char* bytes_of(std::string& text) {
  return reinterpret_cast<unsigned char*>(text.data());
}

std::shared_ptr<EVP_PKEY> key_of(std::string seed) {
  return {EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes_of(seed), seed.size()),
          EVP_PKEY_free};
}

}  // namespace

ScriptSigner::ScriptSigner() : seed_(*from_hex(random_hex(64))) {}

std::string ScriptSigner::pubkey_hex() const {
  std::string key(32, '\0');
  size_t size = key.size();
  EVP_PKEY_get_raw_public_key(key_of(seed_).get(), bytes_of(key), &size);
  return to_hex(key);
}

std::string ScriptSigner::signature_hex(std::string_view message) const {
  const std::shared_ptr<EVP_MD_CTX> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::string bytes(message);
  std::string signature(64, '\0');
  size_t size = signature.size();
  EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_of(seed_).get());
  EVP_DigestSign(context.get(), bytes_of(signature), &size, bytes_of(bytes), bytes.size());
  return to_hex(signature);
}

JsonObject ScriptSigner::sign(const Json& document) const {
  JsonObject whole{{"version", "v1"}, {"expires_at", "29990101"}};
  whole.update(document.as_object());
  whole.set("sig", signature_hex(dump_json(whole, {.sort_keys = true})));
  return whole;
}

}  // namespace tesmar::test
