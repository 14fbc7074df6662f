/*
 * Writes the log row of a capture: log_ingest as a step of the caller's session, which must commit
 * it, and log_raw in a session of its own.
 */
#include "store/capture/ingest_log.h"

namespace tesmar::store {

void log_ingest(Connection& sql, const std::string& endpoint, const std::string& body_hash,
                int64_t items_added, const std::string& now) {
  sql.execute(
      "INSERT INTO ingest_log(endpoint, body_hash, items_added, created_at) VALUES (?,?,?,?)",
      endpoint, body_hash, items_added, now);
}

void log_raw(Database& db, const std::string& endpoint, const std::string& body_hash) {
  const std::string now = db.clock().time_text();
  Session sql(db);
  // Nothing is ingested on this path, hence 0 items.
  log_ingest(sql, endpoint, body_hash, 0, now);
  sql.commit();
}

}  // namespace tesmar::store
