// One row for each capture, kept for a week, for whoever has to find out what arrived.
#pragma once

#include <string>

#include "store/database.h"

namespace tesmar::store {

void log_ingest(Connection& sql, const std::string& endpoint, const std::string& body_hash,
                int64_t items_added, const std::string& now);

// For a capture that has no ingestion of its own.
void log_raw(Database& db, const std::string& endpoint, const std::string& body_hash);

}  // namespace tesmar::store
