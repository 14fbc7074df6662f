#pragma once

#include <mutex>
#include <vector>

#include "base/time.h"
#include "store/ads/script.h"
#include "store/ads/words.h"

namespace tesmar::store {

// What the ad platform's page last showed for a window of days. The stored window totals are voted
// on and sealed; the reports prefer these while they are fresh. Safe from any thread.
class DisplayCache {
 public:
  struct Page {
    std::string kind;
    std::string shop_id;
    DateWindow window;
    bool operator==(const Page&) const = default;
  };

  DisplayCache(const QcParameters& parameters, Clock clock)
      : parameters_(parameters), clock_(std::move(clock)) {}

  // Adds to or replaces the rows of one tab of the page, which each smart bid type has.
  void qc_disp_put(const Page& page, int64_t bid_type, const WindowEntries& rows);
  // The rows of all fresh tabs; where they share a row, that of the latest.
  WindowEntries qc_disp_get(const Page& page) const;

 private:
  struct Tab {
    Page page;
    int64_t bid_type = 0;
    WindowEntries rows;
    double at = 0;
  };

  const QcParameters& parameters_;
  const Clock clock_;
  mutable std::mutex mutex_;  // guards tabs_; no other lock is taken while it is held
  std::vector<Tab> tabs_;     // in the order of their first storing
};

}  // namespace tesmar::store
