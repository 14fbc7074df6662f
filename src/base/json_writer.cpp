#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "base/json.h"
#include "base/number.h"
#include "base/text.h"

namespace tesmar {
namespace {

class Writer {
 public:
  explicit Writer(const JsonStyle& style) : style_(style) {}

  template <class Value>
  std::string dump(const Value& value) {
    write(value);
    return std::move(out_);
  }

 private:
  void write(const Json& value) {
    if (value.is_text()) return write_text(value.as_text());
    if (value.is_object()) return write(value.as_object());
    if (value.is_array()) return write(value.as_array());
    if (value.is_int()) {
      out_ += fmt::format_int(value.as_int()).c_str();
    } else if (value.is_big_int()) {
      out_ += value.as_big_int().digits;
    } else if (value.is_bool()) {
      out_ += value.as_bool() ? "true" : "false";
    } else if (value.is_double() && std::isfinite(value.as_double())) {
      out_ += double_text(value.as_double());
    } else if (value.is_double() && style_.non_finite) {
      const double number = value.as_double();
      out_ += std::isnan(number) ? "NaN" : number > 0 ? "Infinity" : "-Infinity";
    } else {
      out_ += "null";
    }
  }

  void write(const JsonArray& array) {
    write_list('[', array, ']', [this](const Json& item) { write(item); });
  }

  void write(const JsonObject& object) {
    using Member = JsonObject::Member;
    if (!style_.sort_keys) {
      return write_list('{', object, '}', [this](const Member& member) { write_member(member); });
    }
    // UTF-8 in byte order is code point order.
    std::vector<const Member*> sorted;
    sorted.reserve(object.size());
    for (const Member& member : object) sorted.push_back(&member);
    std::ranges::sort(sorted, {}, &Member::key);
    write_list('{', sorted, '}', [this](const Member* member) { write_member(*member); });
  }

  void write_member(const JsonObject::Member& member) {
    write_text(member.key);
    out_ += ':';
    if (!style_.compact) out_ += ' ';
    write(member.value);
  }

  template <class List, class WriteItem>
  void write_list(char open, const List& list, char close, WriteItem write_item) {
    out_ += open;
    ++depth_;
    bool first = true;
    for (const auto& item : list) {
      if (!first) out_ += ',';
      if (!first && !style_.compact && style_.indent == 0) out_ += ' ';
      first = false;
      break_line();
      write_item(item);
    }
    --depth_;
    if (!first) break_line();
    out_ += close;
  }

  void break_line() {
    if (style_.indent == 0) return;
    out_ += '\n';
    out_.append(depth_ * style_.indent, ' ');
  }

  void write_text(std::string_view text) {
    out_ += '"';
    size_t copied = 0;
    for (size_t at = 0; at < text.size();) {
      const size_t start = at;
      const char32_t point = next_code_point(text, at);
      if (stands_as_is(point)) continue;
      out_ += text.substr(copied, start - copied);
      write_special(point);
      copied = at;
    }
    out_ += text.substr(copied);
    out_ += '"';
  }

  bool stands_as_is(char32_t point) const {
    if (point >= 0x7F) return !style_.ascii && point != REPLACEMENT_CHARACTER;
    return point >= 0x20 && point != '"' && point != '\\';
  }

  void write_special(char32_t point) {
    constexpr std::u32string_view SPECIAL = U"\"\\\b\f\n\r\t";
    constexpr std::string_view LETTERS = "\"\\bfnrt";
    if (const size_t which = SPECIAL.find(point); which != std::u32string_view::npos) {
      out_ += '\\';
      out_ += LETTERS[which];
    } else if (point == REPLACEMENT_CHARACTER && !style_.ascii) {
      append_code_point(out_, point);
    } else if (point > 0xFFFF) {
      write_unit(0xD800 + ((point - 0x10000) >> 10));
      write_unit(0xDC00 + (point & 0x3FF));
    } else {
      write_unit(point);
    }
  }

  void write_unit(unsigned unit) { fmt::format_to(std::back_inserter(out_), "\\u{:04x}", unit); }

  JsonStyle style_;
  std::string out_;
  size_t depth_ = 0;
};

}  // namespace

std::string dump_json(const Json& value, const JsonStyle& style) {
  return Writer(style).dump(value);
}

std::string dump_json(const JsonObject& value, const JsonStyle& style) {
  return Writer(style).dump(value);
}

std::string dump_json(const JsonArray& value, const JsonStyle& style) {
  return Writer(style).dump(value);
}

}  // namespace tesmar
