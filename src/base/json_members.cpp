#include "base/json_members.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <boost/json/basic_parser_impl.hpp>

namespace tesmar {
namespace {

using boost::json::error_code;
using Piece = boost::json::string_view;

// Takes some members of a flat object and passes over the rest without building them. It gives up
// on whatever is unusual: nesting, escapes, numbers out of range.
class Picker {
 public:
  static constexpr size_t max_object_size = std::numeric_limits<size_t>::max();
  static constexpr size_t max_array_size = max_object_size;
  static constexpr size_t max_key_size = max_object_size;
  static constexpr size_t max_string_size = max_object_size;

  Picker(std::span<const std::string_view> keys, std::span<Json> values)
      : keys_(keys), key_(keys.end()), values_(values) {}

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code& error) { return in_object_ || give_up(error); }
  bool on_object_begin(error_code& error) {
    return !std::exchange(in_object_, true) || give_up(error);
  }
  bool on_object_end(size_t, error_code&) { return true; }
  bool on_array_begin(error_code& error) { return give_up(error); }
  bool on_array_end(size_t, error_code& error) { return give_up(error); }
  bool on_comment_part(Piece, error_code& error) { return give_up(error); }
  bool on_comment(Piece, error_code& error) { return give_up(error); }
  bool on_key_part(Piece, size_t, error_code& error) { return give_up(error); }
  bool on_string_part(Piece, size_t, error_code& error) { return give_up(error); }
  bool on_number_part(Piece, error_code& error) { return give_up(error); }

  bool on_key(Piece key, size_t, error_code&) {
    key_ = std::ranges::find(keys_, std::string_view(key));
    return true;
  }
  bool on_null(error_code&) { return take(nullptr); }
  bool on_bool(bool value, error_code&) { return take(value); }
  bool on_string(Piece text, size_t, error_code&) { return take(std::string_view(text)); }
  bool on_int64(int64_t value, Piece, error_code&) { return take(value); }
  bool on_uint64(uint64_t, Piece, error_code& error) { return give_up(error); }
  bool on_double(double value, Piece digits, error_code& error) {
    if (!(std::abs(value) < LONG_INTEGERS_FROM)) return give_up(error);
    if (key_ == keys_.end()) return true;
    const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return read.ec == std::errc() ? take(value) : give_up(error);
  }

 private:
  static constexpr double LONG_INTEGERS_FROM = 9e18;  // Boost reports those as doubles

  static bool give_up(error_code& error) {
    error = boost::json::error::syntax;
    return false;
  }

  template <class T>
  bool take(const T& value) {
    if (key_ != keys_.end()) values_[key_ - keys_.begin()] = value;
    return true;
  }

  std::span<const std::string_view> keys_;
  std::span<const std::string_view>::iterator key_;  // of the value to come, if that is wanted
  std::span<Json> values_;
  bool in_object_ = false;
};

}  // namespace

JsonShape read_json_members(std::string_view text, std::span<const std::string_view> keys,
                            std::span<Json> values) {
  std::ranges::fill(values, Json());
  boost::json::basic_parser<Picker> parser(boost::json::parse_options(), keys, values);
  error_code error;
  const size_t used = parser.write_some(false, text.data(), text.size(), error);
  if (!error && used == text.size()) return JsonShape::object;

  std::ranges::fill(values, Json());
  const std::optional<Json> whole = try_parse_json(text);
  if (!whole) return JsonShape::invalid;
  if (!whole->is_object()) return JsonShape::other;
  for (size_t i = 0; i < keys.size(); ++i) values[i] = whole->as_object()[keys[i]];
  return JsonShape::object;
}

}  // namespace tesmar
