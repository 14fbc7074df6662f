#include "fetch/app_log.h"

#include "base/text.h"

namespace tesmar::fetch {
namespace {

constexpr size_t MAX_ENTRIES = 400;

}  // namespace

void AppLog::write(std::string_view message) {
  const double now = clock_.now();
  std::string line = one_line(message);
  append_log_line(folder_ / format_time(now, "kavri-%Y%m%d.log"),
                  fmt::format("[{}] {}", format_time(now), line));

  const std::lock_guard lock(mutex_);
  entries_.push_back({format_time(now, "%H:%M:%S"), std::move(line)});
  if (entries_.size() > MAX_ENTRIES) entries_.pop_front();
}

JsonArray AppLog::entries() const {
  const std::lock_guard lock(mutex_);
  JsonArray all;
  all.reserve(entries_.size());
  for (const Entry& entry : entries_) {
    all.emplace_back(JsonObject{{"t", entry.time}, {"msg", entry.message}});
  }
  return all;
}

void append_log_line(const fs::path& file, const std::string& line) {
  try {
    append_to_file(file, valid_utf8(line) + '\n');
  } catch (const std::system_error&) {
    // Nobody is left to tell.
  }
}

}  // namespace tesmar::fetch
