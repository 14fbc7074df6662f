#include "support/basics.h"

#include <thread>

#include "base/digest.h"
#include "base/error.h"

namespace tesmar {

std::ostream& operator<<(std::ostream& out, const Json& value) {
  return out << dump_json(value);
}

std::ostream& operator<<(std::ostream& out, const JsonObject& value) {
  return out << dump_json(value);
}

namespace test {

TempDir::TempDir() : path_(resolved(fs::temp_directory_path()) / ("tesmar-" + random_hex(12))) {
  make_folders(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path TempDir::write(const fs::path& relative, std::string_view bytes) const {
  fs::path file = path_ / relative;
  make_folders(file.parent_path());
  File::create(file).write(bytes);
  return file;
}

Clock FakeClock::clock() const {
  return Clock([now = now_] { return now->load(); });
}

bool eventually(const std::function<bool()>& condition, Seconds limit) {
  for (const Stopwatch watch; !condition(); std::this_thread::sleep_for(Seconds(0.005))) {
    if (watch.elapsed() > limit) return false;
  }
  return true;
}

std::string failure_of(const std::function<void()>& work) {
  try {
    work();
    return "";
  } catch (const std::exception& error) {
    return describe(error);
  }
}

}  // namespace test
}  // namespace tesmar
