// What nearly every test uses.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "base/files.h"
#include "base/json.h"
#include "base/time.h"

namespace tesmar {

inline Json operator""_json(const char* text, size_t size) {
  return parse_json({text, size});
}

// So that a failed comparison shows JSON.
std::ostream& operator<<(std::ostream& out, const Json& value);
std::ostream& operator<<(std::ostream& out, const JsonObject& value);

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

namespace test {

// A fresh folder, removed with all that it holds.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& relative) const { return path_ / relative; }
  // Creates the folders on the way.
  fs::path write(const fs::path& relative, std::string_view bytes) const;

 private:
  fs::path path_;
};

// A clock that moves only when told. Copies share the time.
class FakeClock {
 public:
  explicit FakeClock(std::string_view local_time = "2025-03-10 12:00:00") { set(local_time); }

  void set(std::string_view local_time) { *now_ = parse_time(local_time).value(); }
  void advance(double seconds) { *now_ += seconds; }
  Clock clock() const;

 private:
  std::shared_ptr<std::atomic<double>> now_ = std::make_shared<std::atomic<double>>();
};

// Polls until the condition holds; false when it has not within the limit.
bool eventually(const std::function<bool()>& condition, Seconds limit = Seconds(20));

// "Kind: message" of what `work` throws, or "" when it returns.
std::string failure_of(const std::function<void()>& work);

// Runs `work` a few times while another thread removes many files of `folder` named by `name`
// ("{}" for a number), so that some of them go between being listed and being looked at.
void while_files_vanish(const fs::path& folder, std::string_view name,
                        const std::function<void()>& work);

}  // namespace test
}  // namespace tesmar
