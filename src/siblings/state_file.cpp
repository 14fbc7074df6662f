#include "siblings/state_file.h"

#include "base/error.h"

namespace tesmar::siblings {

std::optional<Json> GuardedFile::read() const {
  // Anything but a file is no content of ours, and its writing fails by itself.
  if (!is_file(path_)) return std::nullopt;
  std::optional<Json> stored = read_json_file(path_);
  const bool usable = stored && (kind_ == Kind::object ? stored->is_object() : stored->is_array());
  if (!usable) {
    throw Error("ValueError",
                shown_ +
                    (kind_ == Kind::object ? " 不是有效的 JSON 对象" : " 不是有效的 JSON 数组") +
                    "，未改动：请修复或删除该文件");
  }
  return stored;
}

std::optional<Json> GuardedFile::open() {
  try {
    return read();
  } catch (const Error& error) {
    problem_ = error.what();
    damaged_ = true;
    return std::nullopt;
  }
}

std::optional<Json> GuardedFile::before_change() {
  // Looked at every time: the user may also damage the file while the hub runs, and what they
  // mend it to is then taken up.
  std::optional<Json> now;
  try {
    now = read();
  } catch (const Error&) {
    damaged_ = true;
    throw;
  }
  if (!damaged_) return std::nullopt;
  damaged_ = false;
  return now;
}

}  // namespace tesmar::siblings
