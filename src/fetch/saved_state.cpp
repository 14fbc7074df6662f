#include "fetch/saved_state.h"

#include <algorithm>

#include "base/loose.h"

namespace tesmar::fetch {
namespace {

size_t index_of(std::string_view slot) {
  return std::ranges::find(SLOTS, slot) - SLOTS.begin();
}

bool stored_flag(const JsonObject& record, std::string_view key, bool missing) {
  return record.contains(key) ? truthy(record[key]) : missing;
}

int64_t stored_count(const Json& value) {
  return value.is_int() ? value.as_int() : 0;
}

// What a record of the day holds beside what we know of it, and keeps until the day is over.
template <size_t N>
JsonObject others_than(const Json& record, const std::string_view (&known)[N]) {
  JsonObject others;
  for (const auto& [key, value] : record.members()) {
    if (std::ranges::find(known, key) == std::end(known)) others.set(key, value);
  }
  return others;
}

constexpr std::string_view SLOT_KEYS[] = {"date", "loads", "loggedIn"};
constexpr std::string_view STATS_KEYS[] = {"date", "origHits", "transcodes", "playTimeouts",
                                           "adapted"};

Stats stored_stats(const Json& stats, const std::string& today) {
  if (stats["date"] != today) return {today};
  return {today,
          stored_count(stats["origHits"]),
          stored_count(stats["transcodes"]),
          stored_count(stats["playTimeouts"]),
          stored_count(stats["adapted"]),
          others_than(stats, STATS_KEYS)};
}

}  // namespace

JsonObject Stats::json() const {
  JsonObject all{{"date", date},
                 {"origHits", orig_hits},
                 {"transcodes", transcodes},
                 {"playTimeouts", play_timeouts},
                 {"adapted", adapted}};
  all.update(others);
  return all;
}

void SavedState::Slot::renew(const std::string& today) {
  if (date != today) {
    loads = 0;
    others = {};
  }
  date = today;
}

SavedState::SavedState(fs::path file, Clock clock)
    : file_(std::move(file)), clock_(std::move(clock)) {
  const JsonObject stored = read_json_object(file_);
  const std::string today = clock_.today();
  stored_slots_ = stored["slots"].members();
  for (size_t i = 0; i < SLOTS.size(); ++i) {
    const Json& slot = stored_slots_[SLOTS[i]];
    slots_[i] = {to_text(slot["date"]), stored_count(slot["loads"]),
                 stored_flag(slot.members(), "loggedIn", false), others_than(slot, SLOT_KEYS)};
    slots_[i].renew(today);
  }
  const int64_t count = std::ssize(SLOTS);
  cursor_ = (to_int(stored["cursor"]).value_or(0) % count + count) % count;
  stats_ = stored_stats(stored["stats"], today);
  adapt_enabled_ = stored_flag(stored, "adaptEnabled", true);
}

bool SavedState::save_state() const {
  const std::lock_guard lock(save_mutex_);
  try {
    write_atomically(file_, dump_json(document(), {.indent = 1}));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

JsonObject SavedState::document() const {
  const std::lock_guard lock(mutex_);
  JsonObject slots = stored_slots_;
  for (size_t i = 0; i < SLOTS.size(); ++i) {
    const Slot& slot = slots_[i];
    JsonObject record{{"date", slot.date}, {"loads", slot.loads}, {"loggedIn", slot.logged_in}};
    record.update(slot.others);
    slots.set(SLOTS[i], std::move(record));
  }
  return {{"slots", std::move(slots)},
          {"cursor", cursor_},
          {"stats", stats_.json()},
          {"adaptEnabled", adapt_enabled_}};
}

template <class Change>
void SavedState::change_and_save(Change change) {
  {
    const std::lock_guard lock(mutex_);
    change();
  }
  save_state();
}

std::string SavedState::pick_slot() {
  const std::lock_guard lock(mutex_);
  const bool any_logged_in = std::ranges::any_of(slots_, &Slot::logged_in);
  std::vector<size_t> pool;
  for (size_t i = 0; i < SLOTS.size(); ++i) {
    if (slots_[i].logged_in || !any_logged_in) pool.push_back(i);
  }
  const size_t picked = pool[cursor_ % pool.size()];
  cursor_ = (cursor_ + 1) % pool.size();
  slots_[picked].renew(clock_.today());
  return std::string(SLOTS[picked]);
}

void SavedState::touch_quota(std::string_view slot) {
  change_and_save([&] { ++slots_.at(index_of(slot)).loads; });
}

bool SavedState::logged_in(std::string_view slot) const {
  const std::lock_guard lock(mutex_);
  return slots_.at(index_of(slot)).logged_in;
}

void SavedState::set_logged_in(std::string_view slot, bool logged_in) {
  change_and_save([&] { slots_.at(index_of(slot)).logged_in = logged_in; });
}

JsonArray SavedState::slots() const {
  const std::string today = clock_.today();
  const std::lock_guard lock(mutex_);
  JsonArray all;
  for (size_t i = 0; i < SLOTS.size(); ++i) {
    const Slot& slot = slots_[i];
    all.emplace_back(JsonObject{{"name", SLOTS[i]},
                                {"loads", slot.date == today ? slot.loads : 0},
                                {"loggedIn", slot.logged_in}});
  }
  return all;
}

Stats SavedState::stats() const {
  const std::lock_guard lock(mutex_);
  return stats_;
}

void SavedState::bump_stat(int64_t Stats::*counter, int64_t by) {
  change_and_save([&] { stats_.*counter = std::max<int64_t>(0, stats_.*counter + by); });
}

bool SavedState::adapt_enabled() const {
  const std::lock_guard lock(mutex_);
  return adapt_enabled_;
}

void SavedState::set_adapt_enabled(bool enabled) {
  change_and_save([&] { adapt_enabled_ = enabled; });
}

}  // namespace tesmar::fetch
