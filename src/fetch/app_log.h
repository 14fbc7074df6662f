#pragma once

#include <deque>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "base/files.h"
#include "base/time.h"

namespace tesmar::fetch {

// The newest lines in memory for the page, and all of them in a daily file. Never throws.
class AppLog {
 public:
  AppLog(fs::path folder, Clock clock) : folder_(std::move(folder)), clock_(std::move(clock)) {}

  template <class... Values>
  void operator()(fmt::format_string<Values...> format, Values&&... values) {
    write(fmt::format(format, std::forward<Values>(values)...));
  }
  void write(std::string_view message);

  // [{"t", "msg"}], oldest first.
  JsonArray entries() const;

 private:
  struct Entry {
    std::string time;
    std::string message;
  };

  const fs::path folder_;
  const Clock clock_;
  mutable std::mutex mutex_;  // guards entries_
  std::deque<Entry> entries_;
};

// Appends a line to a log file. A line that cannot be written is lost.
void append_log_line(const fs::path& file, const std::string& line);

}  // namespace tesmar::fetch
