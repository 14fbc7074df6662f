/*
 * Implements the helpers shared by the tests: printing JSON in failures, temporary folders, a
 * clock set by hand, polling, and a race against vanishing files.
 */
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
  // A destructor must not throw, so a failure to remove the folder is dropped.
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
  // Captures the shared time itself, not the FakeClock, so the Clock sees later changes and may
  // outlive it.
  return Clock([now = now_] { return now->load(); });
}

bool eventually(const std::function<bool()>& condition, Seconds limit) {
  // The condition is tried before the limit is looked at, so it runs at least once.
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

void while_files_vanish(const fs::path& folder, std::string_view name,
                        const std::function<void()>& work) {
  make_folders(folder);
  for (int round = 0; round < 5; ++round) {
    std::vector<fs::path> files;
    for (int i = 0; i < 1000; ++i) {
      files.push_back(folder / fmt::format(fmt::runtime(name), i));
      File::create(files.back());
    }
    // Declared after files and joined at the end of each round, so the list outlives the thread,
    // and the next round starts only when the last removal is over.
    const std::jthread other([&] {
      for (const fs::path& file : files) remove_file(file);
    });
    work();
  }
}

}  // namespace test
}  // namespace tesmar
