// A day's row holds its latest capture. A past day should no longer move, so there a spend within
// 0.5 % changes nothing, and one off by more than 5 % must win a vote among the recent captures.
#pragma once

#include "store/ads/history.h"
#include "store/ads/ingestion/capture.h"

namespace tesmar::store {

// Returns the rows that it wrote, without those that were unchanged or outvoted.
std::vector<HistoryRow> store_daily_totals(Connection& sql, const AdCapture& capture,
                                           const AdRows& rows, const AdLogs& logs, double moment);

}  // namespace tesmar::store
