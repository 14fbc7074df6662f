#pragma once

#include <cstdint>
#include <string>

namespace tesmar::fetch {

// Of a picture, in pixels; 0 when not known.
struct Dimensions {
  int64_t width = 0;
  int64_t height = 0;

  bool known() const { return width != 0 && height != 0; }
  double ratio() const { return static_cast<double>(width) / static_cast<double>(height); }
  // A square is not.
  bool is_landscape() const { return width > height; }
  bool fits_in(Dimensions box) const { return width <= box.width && height <= box.height; }
  std::string text() const { return std::to_string(width) + "×" + std::to_string(height); }
  bool operator==(const Dimensions&) const = default;
};

}  // namespace tesmar::fetch
