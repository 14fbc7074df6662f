#pragma once

namespace tesmar::test {

// Moves the calling thread, and all that it starts from then on, for good into a network that has
// only a loopback interface and no name service. Make it the first base of a fixture.
class OwnNetwork {
 public:
  OwnNetwork();

  // False where the machine allows no such thing: then skip.
  bool is_isolated() const { return isolated_; }

 private:
  const bool isolated_;
};

}  // namespace tesmar::test
