#pragma once

#include "store/ads/ingestion/capture.h"
#include "store/ads/parsing/plan_rows.h"
#include "store/ads/parsing/video_rows.h"
#include "store/ads/script.h"

namespace tesmar::store {

// Of each list of rows, only so many are stored.
constexpr size_t MAX_STORED_ROWS = 500;

// All that the parsers can take from one capture.
struct Findings {
  AdRows rows;                   // each for one day
  WindowEntries window_entries;  // totals over the several days of the capture's window
  std::vector<ListenedVideo> videos;
  std::optional<double> balance;
  // A page of one day's plan list, whether or not its rows are among `rows`.
  PlanPage plan_page;
  AdRows plan_rows;

  bool has_rows() const { return !rows.empty() || !window_entries.empty() || !videos.empty(); }
};

// Chooses the parsers by kind and endpoint, and drops what cannot be given to a day or a window.
Findings extract_findings(const AdCapture& capture, const QcParameters& parameters);

}  // namespace tesmar::store
