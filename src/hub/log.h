#pragma once

#include <exception>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/files.h"
#include "base/time.h"
#include "platform/tasks.h"

namespace tesmar::hub {

// Stamped lines, on the console and in the day's file. Safe from any thread; never fails.
class Log {
 public:
  Log(fs::path folder, Clock clock, bool console)
      : folder_(std::move(folder)), clock_(std::move(clock)), console_(console) {}

  template <class... Values>
  void operator()(fmt::format_string<Values...> format, Values&&... values) const {
    write(fmt::format(format, std::forward<Values>(values)...));
  }

  // `prefix`, then the error's kind and message.
  void failure(std::string_view prefix, const std::exception& error) const;
  // The same as the error handler of a background task.
  Tasks::OnError on_failure(std::string prefix) const;

  // On the console only, without a stamp.
  void print(std::string_view line) const;

 private:
  void write(std::string_view message) const;

  fs::path folder_;
  Clock clock_;
  bool console_;
};

}  // namespace tesmar::hub
