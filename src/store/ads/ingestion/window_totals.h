// The total of a window of days is captured again and again, and the captures may disagree. Each
// is kept as an observation until a vote settles the total: three that agree, or the majority of
// five. It is then sealed, and later captures no longer change it.
#pragma once

#include "platform/sqlite.h"
#include "store/ads/ingestion/capture.h"

namespace tesmar::store {

// `moment` is when the entries were observed.
void store_window_totals(Connection& sql, const AdCapture& capture, const WindowEntries& entries,
                         double moment);

}  // namespace tesmar::store
