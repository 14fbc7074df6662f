#include "scripts/signature.h"

#include "base/digest.h"
#include "support/basics.h"
#include "support/checkout.h"

namespace tesmar::scripts {
namespace {

bool verify_hex(const std::string& key, const std::string& message, const std::string& signature) {
  return verify(from_hex(key).value(), from_hex(message).value(), from_hex(signature).value());
}

TEST(Signature, PassesItsSelfTest) {
  EXPECT_EQ(test::failure_of(selftest), "");
}

TEST(Signature, AgreesWithWycheproof) {
  const std::vector<Json> vectors = test::outside_vectors("ed25519.jsonl");
  if (vectors.empty()) GTEST_SKIP() << "the outside test vectors ed25519.jsonl are missing";
  for (const Json& row : vectors) {
    EXPECT_EQ(
        verify_hex(row["key"].as_text(), row["message"].as_text(), row["signature"].as_text()),
        row["valid"].as_bool())
        << row;
  }
}

// With the neutral point as key and as R, and S = 0, the equation holds for every message; with
// the point of order two as key, for about half. Only the encoding can then refuse it.
TEST(Signature, RefusesPointsThatAreNotCanonical) {
  const std::string zeros(60, '0');
  const std::string ones(60, 'f');
  const std::string neutral = "01" + zeros + "00";
  const auto passes = [](const std::string& key, const std::string& r) {
    int count = 0;
    for (char message = 0; message < 16; ++message) {
      count += verify_hex(key, to_hex({&message, 1}), r + std::string(64, '0'));
    }
    return count;
  };
  EXPECT_EQ(passes(neutral, neutral), 16);
  EXPECT_GT(passes("ec" + ones + "7f", neutral), 0);
  for (const std::string& point :
       {"01" + zeros + "80", "ec" + ones + "ff", "ed" + ones + "7f", "ee" + ones + "7f"}) {
    EXPECT_EQ(passes(point, neutral), 0) << point;
    EXPECT_EQ(passes(neutral, point), 0) << point;
  }
}

}  // namespace
}  // namespace tesmar::scripts
