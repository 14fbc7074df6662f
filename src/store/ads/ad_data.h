#pragma once

#include "store/ads/display_cache.h"
#include "store/ads/history.h"
#include "store/ads/ingestion/listened_videos.h"
#include "store/ads/ingestion/pruning.h"
#include "store/ads/logs.h"
#include "store/ads/script.h"
#include "store/database.h"

namespace tesmar::store {

// The main database, and what the ad data keeps beside it.
struct AdData {
  AdData(Database& database, const fs::path& logs_dir)
      : db(database),
        logs(logs_dir, db.clock()),
        display(parameters, db.clock()),
        history(db.db_path().parent_path() / "qc-hist.db", logs),
        pruner(logs, db.clock()) {}

  Database& db;
  QcParameters parameters;  // changed only at start-up, before any capture
  const AdLogs logs;
  DisplayCache display;
  SeenBodies seen_bodies;
  // These two are guarded by the store's lock.
  History history;
  PlanPruner pruner;
};

}  // namespace tesmar::store
