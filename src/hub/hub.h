#pragma once

#include <memory>
#include <optional>

#include "hub/capture/ingest.h"
#include "hub/cloud/cloud_sync.h"
#include "hub/cloud/membership.h"
#include "hub/config.h"
#include "hub/disk_state.h"
#include "hub/downloads/poller.h"
#include "hub/lan/group_events.h"
#include "hub/lan/peers.h"
#include "hub/lan/tomb_cursors.h"
#include "hub/lan/transport.h"
#include "hub/log.h"
#include "hub/maintenance.h"
#include "hub/paths.h"
#include "hub/router.h"
#include "hub/updates/config_sections.h"
#include "hub/updates/updates.h"
#include "platform/http_server.h"
#include "platform/system.h"
#include "platform/tasks.h"
#include "scripts/key.h"
#include "siblings/cloud_client.h"
#include "siblings/cloud_group_store.h"
#include "siblings/group_store.h"
#include "siblings/updaters.h"
#include "store/capture/image_queue.h"
#include "store/database.h"
#include "store/pool_folders.h"

namespace tesmar::hub {

constexpr int PORT = 8901;
constexpr int APP_PORT = 8795;

struct HubOptions {
  fs::path root;
  std::string host;         // by default all interfaces when `group.lan` is on, else loopback
  int port = PORT;          // 0 takes a free one
  int peer_port = PORT;     // that every hub of a LAN group listens on
  int app_port = APP_PORT;  // of the download app, on loopback
  Clock clock;
  double pace = 1;  // multiplies every interval
  bool console = true;
  std::string script_pubkey = scripts::script_pubkey();  // of the ad-data script
  fs::path interpreter = own_program_file();             // runs the update applier
  std::shared_ptr<siblings::Updater> updater;  // both only where the installation has them
  std::shared_ptr<siblings::Watcher> ext_updater;
};

// Owns the hub's parts and wires them together; it does nothing else. Each part is given only what
// it uses, never the Hub. They are public so that a test can call a background pass directly.
class Hub {
 public:
  // Opens the store. Binds no port and starts no thread.
  explicit Hub(HubOptions settings);
  ~Hub() { stop(); }

  // The whole start-up: the script, the day's maintenance, the background tasks, then serve().
  void start();
  // Binds the port, taking it over from an earlier hub of this installation.
  void serve();
  // Lets running requests and passes finish.
  void stop();

  int port() const { return server_->port(); }

  const HubOptions options;
  const Paths paths;
  const Log log;
  Config config;
  const std::string host;
  DiskState disk;
  store::Database db;
  const store::PoolFolders pool_folders;
  store::ImageQueue images;
  const siblings::CloudClient cloud;
  siblings::GroupStore groups;
  siblings::CloudGroupStore cloud_identity;
  const LanTransport transport;
  const LanPeers peers;
  TombCursors tomb_cursors;
  const CloudMailbox mailbox;
  CloudSync cloud_group;
  CloudMembership cloud_membership;
  const LanContext lan;
  PushQueue push_queue;
  GroupEvents pool_events;
  store::AdData ads;
  const EndpointTable endpoints;
  Ingest ingest;
  Updates updates;
  const ConfigSections config_sections;
  const AppClient download_app;
  const Outputs outputs;
  Batches batches;
  Poller poller;
  Maintenance maintenance;
  Router router;
  Tasks tasks;

 private:
  void add_routes();
  void report_damaged_group_files();
  void apply_ad_script();
  void start_background_tasks();
  void bind();

  std::optional<HttpServer> server_;
};

// The hub process: serves the installation at `root` until SIGINT or SIGTERM.
void run_hub(const fs::path& root);

}  // namespace tesmar::hub
