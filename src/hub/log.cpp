#include "hub/log.h"

#include "base/error.h"
#include "base/text.h"
#include "platform/system.h"

namespace tesmar::hub {

void Log::failure(std::string_view prefix, const std::exception& error) const {
  write(std::string(prefix) + describe(error));
}

Tasks::OnError Log::on_failure(std::string prefix) const {
  return
      [this, prefix = std::move(prefix)](const std::exception& error) { failure(prefix, error); };
}

void Log::print(std::string_view line) const {
  if (console_) print_line(line);
}

void Log::write(std::string_view message) const {
  const std::string line = clock_.format("[%Y-%m-%d %H:%M:%S] ") + one_line(message);
  print(line);
  try {
    append_to_file(folder_ / clock_.format("tesmar-%Y%m%d.log"), line + '\n', OWNER_ONLY);
  } catch (const std::system_error&) {
    // There is nowhere left to report it.
  }
}

}  // namespace tesmar::hub
