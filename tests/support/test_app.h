#pragma once

#include "fetch/app.h"
#include "support/basics.h"
#include "support/script_signer.h"
#include "support/scripted_host.h"
#include "support/web.h"

namespace tesmar::test {

// A real download app in a fresh installation, serving on a free port. Its scripted host is put in
// place after start-up, so that no test waits for the health gate. No slot is logged in.
struct TestApp {
  explicit TestApp(const std::function<void(fetch::AppOptions&)>& adjust = {});

  // Signs a parameter script of these sections, stores it and puts it in force.
  void apply_script(const Json& sections);
  Json state() const { return client.get("/api/state").json(); }
  // The state once no batch runs.
  Json idle_state() const;
  // The lines that the page shows, each with its line break.
  std::string log() const;
  // The lines once the end of a batch is logged, which comes after the batch is closed.
  std::string closed_log() const;

  TempDir root;
  FakeClock time;
  ScriptSigner signer;
  fetch::App app;
  Client client;
  ScriptedHost host;
};

}  // namespace tesmar::test
