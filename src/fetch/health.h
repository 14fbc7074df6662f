#pragma once

#include <atomic>

#include "fetch/saved_state.h"
#include "fetch/settings.h"

namespace tesmar::fetch {

// How the path to original renditions fares. The batch thread is the only writer.
struct Channel {
  std::atomic<int64_t> play_fails = 0;     // failures in a row, within the batch
  std::atomic<bool> play_breaker = false;  // the rest of the batch takes transcodes
  std::atomic<int64_t> tc_streak = 0;      // transcodes in a row, across batches
};

// The page's light: {"level": "green", "yellow" or "red", "label"}.
JsonObject health(const Channel& channel, const Stats& stats, const Settings& settings);

}  // namespace tesmar::fetch
