#include "hub/hub.h"

#include "hub/api/ad_routes.h"
#include "hub/api/file_routes.h"
#include "hub/api/metadata_routes.h"
#include "hub/api/pool_routes.h"
#include "hub/api/product_routes.h"
#include "hub/api/status_routes.h"
#include "hub/api/video_routes.h"
#include "hub/capture/image_worker.h"
#include "hub/capture/reference_routes.h"
#include "hub/cloud/uploads.h"
#include "hub/downloads/background.h"
#include "hub/downloads/job_routes.h"
#include "hub/downloads/output_routes.h"
#include "hub/lan/alignment.h"
#include "hub/lan/group_routes.h"
#include "hub/lan/heartbeat.h"
#include "hub/lan/membership_routes.h"
#include "hub/lan/sync_routes.h"
#include "hub/leftovers.h"
#include "hub/port_holder.h"
#include "hub/script_refresh.h"
#include "hub/updates/config_routes.h"
#include "hub/updates/update_routes.h"
#include "hub/updates/updaters.h"
#include "platform/signals.h"
#include "siblings/preview_transcode.h"
#include "store/stats.h"

namespace tesmar::hub {
namespace {

constexpr Seconds REBIND_PAUSE{1};

std::string bind_address(const HubOptions& options, const Config& config) {
  if (!options.host.empty()) return options.host;
  return config.group_flag("lan") ? "0.0.0.0" : "127.0.0.1";
}

void make_private(const fs::path& folder, const Log& log) {
  make_owner_only_folder(folder);
  for (const fs::path& refused : make_tree_owner_only(folder)) {
    log("无法设为仅本人可读：{}", refused.string());
  }
}

// The store's file, in a data folder that its owner alone may enter, before anything opens it; the
// logs too, since the capture archive holds every page the store was given. An earlier release left
// what it made in both readable by every user of the PC.
fs::path private_store_path(const Paths& paths, const Log& log) {
  make_private(paths.data_dir(), log);
  make_private(paths.logs_dir(), log);
  return store::Database::default_path(paths.root);
}

}  // namespace

Hub::Hub(HubOptions settings)
    : options(std::move(settings)),
      paths{options.root},
      log(paths.logs_dir(), options.clock, options.console),
      config(paths),
      host(bind_address(options, config)),
      disk(paths.root),
      db(private_store_path(paths, log), options.clock),
      pool_folders(paths.root),
      cloud(paths.tesmar_json(), options.clock),
      groups(paths.data_dir(), options.clock),
      cloud_identity(paths.data_dir()),
      transport(host, options.peer_port, log),
      peers(groups, transport),
      mailbox(cloud, cloud_identity, log),
      cloud_group(
          {db, images, pool_folders, config, log, groups, transport, tomb_cursors, mailbox}),
      cloud_membership(cloud, cloud_identity, groups, cloud_group, tasks, log),
      lan{db,     images, pool_folders, config,         log,
          groups, peers,  transport,    cloud_identity, cloud_group},
      push_queue(lan),
      pool_events(lan, push_queue),
      ads(db, paths.logs_dir()),
      endpoints(paths.endpoints_json()),
      ingest(paths, endpoints, db, images, ads, pool_events, log),
      updates(paths, options.interpreter, config, groups, transport, log),
      config_sections(paths, config, endpoints),
      download_app(options.app_port),
      outputs(db, pool_folders, config, paths.app_downloads_dir()),
      batches(db, pool_folders, download_app, outputs, log),
      poller(db, batches, download_app, outputs, pool_events, log),
      maintenance(paths, db, disk, log),
      router(maintenance, log),
      tasks(options.pace) {
  make_owner_only_folder(paths.raw_dir());  // every captured page
  add_routes();
}

void Hub::add_routes() {
  router.add(status_routes(db, config, disk));
  router.add(file_routes(paths, db.images_dir()));
  router.add(capture_routes(ingest, db));
  router.add(reference_routes(db, cloud, log));
  router.add(product_routes(db, log));
  router.add(pool_routes(db, pool_folders, pool_events));
  router.add(metadata_routes(db, pool_events));
  router.add(video_routes(db, pool_events, siblings::preview_transcode::drop));
  router.add(ad_routes(ads));
  router.add(job_routes(batches, config, pool_folders, outputs, log));
  router.add(output_routes(db, outputs, paths, log));
  router.add(membership_routes(groups, transport, log));
  router.add(group_routes(groups, peers, cloud_group, config, log, host == "0.0.0.0"));
  router.add(sync_routes(lan, outputs, tomb_cursors, tasks));
  router.add(cloud_membership_routes(cloud_membership));
  router.add(update_routes(updates, paths));
  router.add(updater_routes(options.updater.get()));
  router.add(config_routes(config_sections, groups, transport, log));
}

void Hub::start() {
  maybe_refresh_qc_script(cloud, paths.qc_script(), options.script_pubkey, options.clock.now(),
                          log);
  apply_ad_script();
  maintenance.maybe_daily_cleanup();
  start_background_tasks();
  serve();
  ingest.mend_archive();  // only now is an earlier hub sure to have stopped writing
}

// Once: the group then stands still until the user mends or removes the file.
void Hub::report_damaged_group_files() {
  std::vector<std::string> problems = groups.problems();
  if (!cloud_identity.problem().empty()) problems.push_back(cloud_identity.problem());
  for (const std::string& problem : problems) log("组网数据文件损坏：{}", problem);
}

void Hub::apply_ad_script() {
  const scripts::LoadReport report = store::apply_qc_script(
      ads.parameters, paths.qc_script(), options.script_pubkey, options.clock.now());
  log.print(fmt::format("剧本 {} source={}{}", report.version, report.source,
                        report.reason.empty() ? "" : " reason=" + report.reason));
}

void Hub::start_background_tasks() {
  start_image_worker(tasks, db, images);
  start_download_tasks(tasks, outputs, poller, batches, log);
  start_group_heartbeat(tasks, groups, transport, log);
  start_pool_sync(tasks, lan, tomb_cursors);
  push_queue.start_sync_push(tasks);
  cloud_group.start_cloud_group_mail(tasks);
  cloud_group.start_cloud_pool_sync(tasks);
  start_lidobs_report(tasks, db, cloud, log);
  start_fp_report(tasks, db, cloud, log);
  start_update_watcher(tasks, options.updater.get(), log);
  start_ext_updater(tasks, options.ext_updater.get(), log);
  start_leftover_sweep(tasks, paths, pool_folders, options.clock, log);
}

void Hub::serve() {
  try {
    bind();
    log("tesmar 数据中枢启动 http://{}:{}（schema v{}）", host, port(), store::version(db));
    report_damaged_group_files();
  } catch (const std::exception& error) {
    log.failure("数据中枢启动失败：", error);
    throw;
  }
}

void Hub::bind() {
  const HttpServer::Options server_options = router.server_options({host, options.port});
  try {
    server_.emplace(server_options);
  } catch (const std::system_error& error) {
    log.failure("8901 绑定失败（疑似被占）", error);
    diagnose_port_holder(options.port, log);
    kill_stale_engines(paths.launcher(), log);
    tasks.sleep(REBIND_PAUSE);
    server_.emplace(server_options);
  }
}

void Hub::stop() {
  const bool was_serving = server_.has_value();
  tasks.request_stop();  // first, since a request may be waiting for a pass to end
  server_.reset();
  tasks.join();
  if (was_serving) log("数据中枢已停止");
}

void run_hub(const fs::path& root) {
  StopSignal stop_signal;
  Hub hub({.root = root});
  hub.start();
  stop_signal.wait();
}

}  // namespace tesmar::hub
