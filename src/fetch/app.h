#pragma once

#include <optional>

#include "fetch/api.h"
#include "fetch/own_files.h"
#include "fetch/telemetry.h"
#include "scripts/key.h"

namespace tesmar::fetch {

struct AppOptions {
  fs::path root;                 // the app folder
  PortRange ports = PORT_RANGE;  // {0, 0} takes any free one
  std::string script_pubkey = scripts::script_pubkey();
  Clock clock;
  double pace = 1;             // multiplies every pause
  std::function<void()> quit;  // told when the user quits; whoever owns the App then stops it
  BatchRunner run_batch;       // in place of the pipeline
};

// Owns the download app's parts and wires them together. Each part is given only what it uses,
// never the App.
class App {
 public:
  // Reads state.json. Writes nothing, binds no port and starts no thread.
  explicit App(AppOptions settings);
  ~App() { do_shutdown(); }

  // The whole start-up: the script, the take-over, the host's health gate, then the first free
  // port. Throws std::system_error when there is none.
  void start();
  // Breaks off a running batch, ends the host and saves the state.
  void do_shutdown();

  int port() const { return server_->port(); }

  const AppOptions options;
  const Paths paths;
  AppLog log;
  const SuiteConfig config;
  ScriptFeed feed;
  SavedState state;
  OwnFiles own_files;
  TaskBoard board;
  Channel channel;
  Telemetry telemetry;
  HostBridge host;
  Tasks tasks;
  const BatchStarter starter;
  const Api api;

 private:
  void run_batch(const Batch& batch);
  void bind();

  std::optional<HttpServer> server_;
};

// The app process: serves from the app folder `root` until the user quits, SIGINT or SIGTERM.
void run_app(const fs::path& root);

}  // namespace tesmar::fetch
