#include "store/ads/ingestion/findings.h"

#include <algorithm>
#include <iterator>

#include "base/text.h"
#include "store/ads/parsing/account_rows.h"
#include "store/ads/parsing/balance.h"
#include "store/ads/parsing/card_rows.h"
#include "store/ads/parsing/dims_rows.h"
#include "store/ads/parsing/generic_rows.h"
#include "store/ads/parsing/material_rows.h"

namespace tesmar::store {
namespace {

void append(AdRows& rows, AdRows more) {
  std::ranges::move(more, std::back_inserter(rows));
}

void append(AdRows& rows, std::optional<AdRow> row) {
  if (row) rows.push_back(std::move(*row));
}

bool has_any(std::string_view address, const std::vector<std::string>& words) {
  const std::string lower = to_lower(address);
  return std::ranges::any_of(words, [&](const std::string& word) { return contains(lower, word); });
}

bool is_dated(const AdRow& row) {
  return !row.dateless;
}

// A summary that only the generic search has found.
bool is_plain(const AdRow& row) {
  return row.dateless && !row.card() && row.src.empty();
}

// Its figures are those of all the days that the page asked for.
bool spans_request(const AdRow& row) {
  return row.dateless || row.defaulted;
}

AdRows report_rows(const AdCapture& capture, const AdRows& plan_rows) {
  const std::string_view name = capture.is_standard_summary() ? "标准投放汇总" : ACCOUNT_TOTAL_NAME;
  AdRows rows;
  // A list that is searched or filtered totals only the plans that it shows, if any.
  if (!capture.narrowed) {
    append(rows, qc_pmc_summary_row(capture.body, capture.default_date, name));
  }
  append(rows, plan_rows);
  append(rows, qc_dims_rows(capture.body, capture.default_date));
  append(rows, find_qc_rows(capture.body, capture.default_date, true));

  const bool request_dated = capture.url_dated || capture.window_requested;
  std::erase_if(rows, [&](const AdRow& row) {
    return (is_plain(row) && row.id_kind == IdKind::none) ||
           (row.id_kind == IdKind::ad && !request_dated);
  });
  return rows;
}

// Of rows with one key the last wins, so the recognised totals go last. A dated account total is
// listed twice. Plain rows count only where nothing is dated.
AdRows in_storing_order(AdRows rows) {
  AdRows totals;
  std::ranges::copy_if(rows, std::back_inserter(totals), &AdRow::card);
  std::ranges::copy_if(rows, std::back_inserter(totals),
                       [](const AdRow& row) { return !row.src.empty(); });
  const auto is_wanted = std::ranges::any_of(rows, is_dated) ? is_dated : is_plain;
  std::erase_if(rows, [&](const AdRow& row) { return !is_wanted(row); });
  append(rows, std::move(totals));
  return rows;
}

WindowEntries merge_by_key(const AdCapture& capture, const AdRows& rows) {
  WindowEntries entries;
  for (size_t i = 0; i < std::min(rows.size(), MAX_STORED_ROWS); ++i) {
    const ScopeKey key = capture.key_of(rows[i]);
    if (key.scope_id.empty()) continue;
    WindowEntry& entry = entries[key];
    if (entry.name.empty()) entry.name = rows[i].name;
    entry.metrics.update(rows[i].metrics);
  }
  return entries;
}

Findings ad_findings(const AdCapture& capture, const QcParameters& parameters) {
  Findings found{.balance = qc_balance(capture.body)};
  AdRows rows;
  if (capture.endpoint_has("material/list-required")) {
    rows = qc_material_rows(capture.body, capture.default_date);
  } else {
    found.plan_rows = qc_plan_rows(capture.body, capture.default_date);
    rows = report_rows(capture, found.plan_rows);
  }
  append(rows, qc_card_rows(capture.body, capture.default_date));
  // The totals beside yesterday's trend belong neither to today nor to the window.
  const bool is_trend = has_any(capture.url, parameters.yestoday_reject);
  if (is_trend) std::erase_if(rows, [](const AdRow& row) { return row.dateless; });
  rows = in_storing_order(std::move(rows));

  if (capture.is_single_day()) {
    found.rows = std::move(rows);
    found.plan_page = qc_ad_infos(capture.body);
    return found;
  }
  AdRows window_rows;
  for (AdRow& row : rows) {
    if (!row.card()) (spans_request(row) ? window_rows : found.rows).push_back(std::move(row));
  }
  if (!is_trend && has_any(capture.endpoint, parameters.statquery_endpoints)) {
    append(window_rows, qc_stat_totals_row(capture.body));
  }
  if (capture.window_requested) found.window_entries = merge_by_key(capture, window_rows);
  return found;
}

Findings shop_findings(const AdCapture& capture) {
  AdRows rows = find_qc_rows(capture.body, capture.default_date, false);
  append(rows, qc_card_rows(capture.body, capture.default_date));
  return {.rows = in_storing_order(std::move(rows)),
          .videos = qc_video_rows(capture.body, capture.url)};
}

}  // namespace

Findings extract_findings(const AdCapture& capture, const QcParameters& parameters) {
  return capture.is_ad() ? ad_findings(capture, parameters) : shop_findings(capture);
}

}  // namespace tesmar::store
