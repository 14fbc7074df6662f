#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/files.h"
#include "base/time.h"
#include "fetch/constants.h"

namespace tesmar::fetch {

// The counters of the day on which the app was started.
struct Stats {
  std::string date;
  int64_t orig_hits = 0;
  int64_t transcodes = 0;
  int64_t play_timeouts = 0;
  int64_t adapted = 0;
  JsonObject others;  // what else a file of that day held

  JsonObject json() const;
};

// What survives a restart, in state.json: the account slots, the statistics and the adapt switch.
// Every change but pick_slot is saved at once. A `slot` must be one of SLOTS.
class SavedState {
 public:
  // Whatever is missing from the file or of the wrong type gets its default; a flag is the truth
  // of whatever the file holds.
  SavedState(fs::path file, Clock clock);

  // False when the file cannot be written; it then stays as it was.
  bool save_state() const;

  // The next of the logged-in slots, or of all when none is.
  std::string pick_slot();
  // Counts an item; nothing is refused because of the count.
  void touch_quota(std::string_view slot);
  bool logged_in(std::string_view slot) const;
  void set_logged_in(std::string_view slot, bool logged_in);
  // [{"name", "loads", "loggedIn"}], with today's loads.
  JsonArray slots() const;

  Stats stats() const;
  // bump_stat(&Stats::adapted). A counter never goes below 0.
  void bump_stat(int64_t Stats::*counter, int64_t by = 1);

  bool adapt_enabled() const;
  void set_adapt_enabled(bool enabled);

 private:
  struct Slot {
    std::string date;  // of the loads
    int64_t loads = 0;
    bool logged_in = false;
    JsonObject others;  // what else a record of that day held

    void renew(const std::string& today);
  };

  template <class Change>
  void change_and_save(Change change);
  JsonObject document() const;

  const fs::path file_;
  const Clock clock_;
  // Held from a save's snapshot to its rename, so that an older one never lands last.
  mutable std::mutex save_mutex_;

  mutable std::mutex mutex_;  // guards all below
  std::array<Slot, SLOTS.size()> slots_;
  JsonObject stored_slots_;  // as read: slots under other names are written back
  size_t cursor_ = 0;
  Stats stats_;
  bool adapt_enabled_ = true;
};

}  // namespace tesmar::fetch
