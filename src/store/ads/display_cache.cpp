#include "store/ads/display_cache.h"

#include <algorithm>

namespace tesmar::store {

void DisplayCache::qc_disp_put(const Page& page, int64_t bid_type, const WindowEntries& rows) {
  if (rows.empty()) return;
  const std::scoped_lock lock(mutex_);
  auto tab = std::ranges::find_if(
      tabs_, [&](const Tab& known) { return known.page == page && known.bid_type == bid_type; });
  if (tab == tabs_.end()) tab = tabs_.insert(tab, Tab{page, bid_type});
  for (const auto& [key, row] : rows) tab->rows[key] = row;
  tab->at = clock_.now();
  while (std::ssize(tabs_) > parameters_.disp_capacity) {
    tabs_.erase(std::ranges::min_element(tabs_, {}, &Tab::at));
  }
}

WindowEntries DisplayCache::qc_disp_get(const Page& page) const {
  const double now = clock_.now();
  const std::scoped_lock lock(mutex_);
  std::vector<const Tab*> fresh;
  for (const Tab& tab : tabs_) {
    if (tab.page == page && now - tab.at <= parameters_.disp_max_age_sec) fresh.push_back(&tab);
  }
  std::ranges::stable_sort(fresh, {}, &Tab::at);
  WindowEntries merged;
  for (const Tab* tab : fresh) {
    for (const auto& [key, row] : tab->rows) merged[key] = row;
  }
  return merged;
}

}  // namespace tesmar::store
