#include "support/test_hub.h"

namespace tesmar::test {
namespace {

hub::HubOptions install(const TempDir& root, const FakeClock& time, const TestHub::Setup& setup) {
  root.write("config/tesmar.json", dump_json(setup.config));
  hub::HubOptions options{
      .root = root.path(), .port = 0, .clock = time.clock(), .pace = 0.001, .console = false};
  if (setup.options) setup.options(options);
  return options;
}

Endpoint serve(hub::Hub& hub, const TestHub::Setup& setup) {
  hub.maintenance.maybe_daily_cleanup();  // or the first request would expire the test's rows
  if (setup.before_serving) setup.before_serving(hub);
  hub.serve();
  return {hub.host == "0.0.0.0" ? "127.0.0.1" : hub.host, hub.port()};
}

}  // namespace

TestHub::TestHub(const Setup& setup) : hub(install(root, time, setup)), client(serve(hub, setup)) {}

std::string TestHub::log() const {
  std::string text;
  for (const fs::path& file : list_folder(hub.paths.logs_dir())) {
    if (file.filename().native().starts_with("tesmar-")) text += read_file(file);
  }
  return text;
}

}  // namespace tesmar::test
