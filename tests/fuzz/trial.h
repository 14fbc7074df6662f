#pragma once

#include <span>
#include <string_view>

#include "confinement.h"
#include "hub/hub.h"
#include "support/basics.h"

namespace tesmar::fuzz {

// An input is one step or a list of them, so that later steps meet what earlier ones stored. A step
// is a request's body, whose member "to" names the route.
JsonArray steps_of(std::string_view input);

// Making every read after every input would take most of the time. The same input gets the same
// one.
inline const char* one_of(std::span<const char* const> reads, std::string_view input) {
  return reads[input.size() % reads.size()];
}

// One input's run against a real hub, in a fresh installation with two pooled products. Every call
// checks that the answer is JSON, that only a bad value is thrown, and that a refusal or a failure
// has stored nothing. Routes are called without HTTP, which is several times faster.
class Trial {
 public:
  explicit Trial(const JsonObject& config = {});

  // The step's member "query" fills the query.
  void post(std::string_view path, const Json& step);
  // Whatever has been stored, this must be answered with success.
  void read(std::string_view method, std::string_view target);
  // SQLite's own checks, on both databases.
  void check_integrity();

  // Every row of the main database.
  std::string contents();
  // What the hub has logged since the last call.
  std::string take_log();
  hub::Hub& hub() { return hub_; }

 private:
  Json answer(std::string_view method, std::string target, const Json& body);

  const test::TempDir root_;
  const Confinement confinement_{root_.path()};
  test::FakeClock time_;
  hub::Hub hub_;
  Connection observer_;
};

// For the "Kind: message" of a failure: whether it blames the input, and not the code.
bool blames_the_input(std::string_view failure);

}  // namespace tesmar::fuzz
