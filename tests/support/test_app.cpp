#include "support/test_app.h"

namespace tesmar::test {
namespace {

fetch::AppOptions install(const TempDir& root, const FakeClock& time, const ScriptSigner& signer,
                          const std::function<void(fetch::AppOptions&)>& adjust) {
  root.write("config/tesmar.json", "{}");
  fetch::AppOptions options{.root = root / "engines/kavri",
                            .ports = {0, 0},
                            .script_pubkey = signer.pubkey_hex(),
                            .clock = time.clock(),
                            .pace = 0.001};
  if (adjust) adjust(options);
  return options;
}

Endpoint serve(fetch::App& app) {
  app.start();
  return {"127.0.0.1", app.port()};
}

}  // namespace

TestApp::TestApp(const std::function<void(fetch::AppOptions&)>& adjust)
    : app(install(root, time, signer, adjust)), client(serve(app)), host(app.paths.root) {}

void TestApp::apply_script(const Json& sections) {
  write_atomically(app.paths.script_path(), dump_json(signer.sign(sections)));
  const scripts::LoadReport report = app.feed.apply_script();
  EXPECT_TRUE(report.accepted() && report.rejected.empty()) << report.json();
}

Json TestApp::idle_state() const {
  EXPECT_TRUE(eventually([&] { return !app.board.snapshot().running; }, Seconds(90))) << log();
  return state();
}

std::string TestApp::log() const {
  std::string text;
  for (const Json& entry : app.log.entries()) text += entry["msg"].as_text() + '\n';
  return text;
}

std::string TestApp::closed_log() const {
  EXPECT_TRUE(eventually([&] { return log().ends_with("批次结束\n"); })) << log();
  return log();
}

}  // namespace tesmar::test
