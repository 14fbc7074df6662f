#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tesmar {

class Json;
using JsonArray = std::vector<Json>;

// Members in the order of insertion, found by hash once there are many.
//
//   JsonObject reply{{"ok", true}, {"products", std::move(rows)}};
class JsonObject {
 public:
  struct Member;
  struct Literal;

  JsonObject();
  JsonObject(std::initializer_list<Literal> members);
  JsonObject(const JsonObject& other);
  JsonObject(JsonObject&& other) noexcept;
  JsonObject& operator=(JsonObject other) noexcept;
  ~JsonObject();

  // Null when the key is missing. Never inserts.
  const Json& operator[](std::string_view key) const;
  const Json* find(std::string_view key) const;
  Json* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // A known key keeps its place; a new one goes last.
  Json& set(std::string_view key, Json value);
  void update(const JsonObject& other);
  // Removes the key and hands over its value, or null. Linear in the number of members.
  Json take(std::string_view key);
  void reserve(size_t count);

  size_t size() const;
  bool empty() const;
  const Member* begin() const;
  const Member* end() const;

  // Equal members in any order.
  bool operator==(const JsonObject& other) const;

 private:
  struct Index;
  void rebuild_index();

  std::vector<Member> members_;
  std::unique_ptr<Index> index_;
};

// An integer beyond 64 bits, in decimal with its sign. Ids run to 32 digits.
struct BigInt {
  std::string digits;
  bool operator==(const BigInt&) const = default;
};

// A JSON value. 3 and 3.0 are different values, and an integer keeps every digit.
class Json {
 public:
  Json() = default;
  Json(std::nullptr_t) {}
  Json(std::nullopt_t) {}
  template <std::same_as<bool> Bool>  // a template, so that a pointer never becomes `true`
  Json(Bool value) : value_(value) {}
  template <std::integral Int>
  requires(!std::same_as<Int, bool>) Json(Int value) : value_(static_cast<int64_t>(value)) {}
  Json(double value) : value_(value) {}
  Json(BigInt value) : value_(std::move(value)) {}
  Json(std::string value) : value_(std::move(value)) {}
  Json(std::string_view value) : value_(std::string(value)) {}
  Json(const char* value) : value_(std::string(value)) {}
  Json(JsonArray value) : value_(std::move(value)) {}
  Json(JsonObject value) : value_(std::move(value)) {}
  template <class T>
  Json(std::optional<T> value) : Json(value ? Json(std::move(*value)) : Json()) {}
  template <class T>
  Json(const std::vector<T>& values) : value_(JsonArray(values.begin(), values.end())) {}

  bool is_null() const { return holds<std::monostate>(); }
  bool is_bool() const { return holds<bool>(); }
  bool is_int() const { return holds<int64_t>(); }
  bool is_big_int() const { return holds<BigInt>(); }
  bool is_double() const { return holds<double>(); }
  bool is_number() const { return is_int() || is_big_int() || is_double(); }
  bool is_text() const { return holds<std::string>(); }
  bool is_array() const { return holds<JsonArray>(); }
  bool is_object() const { return holds<JsonObject>(); }

  // Each throws a "TypeError" for any other kind; base/loose.h has the forgiving conversions.
  bool as_bool() const { return get<bool>("a boolean"); }
  int64_t as_int() const { return get<int64_t>("an integer"); }
  const BigInt& as_big_int() const { return get<BigInt>("a long integer"); }
  double as_double() const { return get<double>("a fraction"); }
  const std::string& as_text() const { return get<std::string>("a text"); }
  const JsonArray& as_array() const { return get<JsonArray>("a list"); }
  const JsonObject& as_object() const { return get<JsonObject>("an object"); }
  JsonArray& as_array() { return const_cast<JsonArray&>(std::as_const(*this).as_array()); }
  JsonObject& as_object() { return const_cast<JsonObject&>(std::as_const(*this).as_object()); }

  // These never fail: a value of another kind has no members and no items.
  const Json& operator[](std::string_view key) const { return members()[key]; }
  const JsonObject& members() const;
  const JsonArray& items() const;

  bool operator==(const Json& other) const;

 private:
  template <class T>
  bool holds() const {
    return std::holds_alternative<T>(value_);
  }
  template <class T>
  const T& get(const char* wanted) const {
    if (!holds<T>()) throw_wrong_kind(wanted);
    return *std::get_if<T>(&value_);
  }
  [[noreturn]] void throw_wrong_kind(const char* wanted) const;

  std::variant<std::monostate, bool, int64_t, BigInt, double, std::string, JsonArray, JsonObject>
      value_;
};

struct JsonObject::Member {
  std::string key;
  Json value;
};

struct JsonObject::Literal {
  std::string_view key;
  mutable Json value;  // moved from, although an initializer list is const
};

inline size_t JsonObject::size() const {
  return members_.size();
}
inline bool JsonObject::empty() const {
  return members_.empty();
}
inline const JsonObject::Member* JsonObject::begin() const {
  return members_.data();
}
inline const JsonObject::Member* JsonObject::end() const {
  return members_.data() + members_.size();
}

constexpr size_t JSON_MAX_DEPTH = 256;

enum class JsonNumbers {
  finite,
  // Also NaN, Infinity and -Infinity, and a number too large for a double as infinite, as Python
  // reads them. Only signed scripts may hold them, since their signature covers such a number.
  non_finite,
};

// Strict UTF-8, bounded nesting, finite numbers; the last duplicate key wins and an unpaired
// surrogate escape reads as U+FFFD. Throws a "JSONDecodeError".
Json parse_json(std::string_view text, JsonNumbers numbers = JsonNumbers::finite);
std::optional<Json> try_parse_json(std::string_view text,
                                   JsonNumbers numbers = JsonNumbers::finite);

struct JsonStyle {
  bool sort_keys = false;
  bool ascii = false;       // \u escapes for everything beyond ASCII
  bool compact = false;     // no blank after "," and ":"
  int indent = 0;           // 0 keeps the text on one line
  bool non_finite = false;  // NaN, Infinity and -Infinity as Python writes them, rather than null
};

// Byte for byte what Python's json.dumps writes, since hashes and signatures depend on it. The
// result is valid JSON unless asked otherwise: a non-finite number becomes null, a byte that is no
// UTF-8 U+FFFD.
std::string dump_json(const Json& value, const JsonStyle& style = {});
std::string dump_json(const JsonObject& value, const JsonStyle& style = {});
std::string dump_json(const JsonArray& value, const JsonStyle& style = {});

}  // namespace tesmar
