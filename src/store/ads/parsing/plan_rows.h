// One page of the ad platform's plan list: the plans in one list, their figures in a map by id.
#pragma once

#include <set>
#include <vector>

#include "store/ads/parsing/row.h"

namespace tesmar::store {

// One row for each plan with a spend. Its delivery settings follow the figures in `metrics`.
AdRows qc_plan_rows(const Json& body, const std::string& default_date);

// Each number 0 when the page does not say.
struct PlanPage {
  std::set<std::string> ids;
  std::vector<std::string> order;  // the ids as the page lists them
  std::set<int64_t> bids;          // the smart bid types among them
  int64_t page_size = 0;
  int64_t number = 0;  // from 1
  int64_t count = 0;   // of the plans in the whole list
};

// Which plans the page lists, with or without figures, and where it lies in the list.
PlanPage qc_ad_infos(const Json& body);

}  // namespace tesmar::store
