#include "hub/api/status_routes.h"

#include "store/stats.h"

namespace tesmar::hub {
namespace {

JsonObject version_report(store::Database& db, const Config& config, const DiskState& disk) {
  return {{"server", "tesmar-hub"},
          {"schema", store::version(db)},
          {"app", config.app_version()},
          {"disk_free_gb", disk.disk_free_gb()},
          {"disk_full", disk.disk_full()}};
}

}  // namespace

Routes status_routes(store::Database& db, const Config& config, const DiskState& disk) {
  return {
      {Method::get, "/api/stats", Access::local, [&](const Call&) { return store::stats(db); }},
      {Method::get, "/api/version", Access::local,
       [&](const Call&) { return version_report(db, config, disk); }},
  };
}

}  // namespace tesmar::hub
