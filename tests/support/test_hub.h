#pragma once

#include "hub/hub.h"
#include "support/test_store.h"
#include "support/web.h"

namespace tesmar::test {

// A real hub in a fresh installation, serving on a free port. No background task runs: a test
// calls the pass that it is about.
struct TestHub {
  struct Setup {
    Json config = JsonObject();  // config/tesmar.json
    std::function<void(hub::HubOptions&)> options;
    std::function<void(hub::Hub&)> before_serving;
  };

  TestHub() : TestHub(Setup()) {}
  explicit TestHub(const Setup& setup);

  // All that the hub has logged.
  std::string log() const;

  TempDir root;
  FakeClock time;
  hub::Hub hub;
  Client client;
};

}  // namespace tesmar::test
