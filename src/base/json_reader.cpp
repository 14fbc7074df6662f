#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

#include <boost/json/basic_parser_impl.hpp>

#include "base/error.h"
#include "base/json.h"
#include "base/number.h"

namespace tesmar {
namespace {

using boost::json::error_code;
using Piece = boost::json::string_view;

// Builds a Json from Boost's parser events. Numbers are read from their digits: Boost's own
// conversion is off in the last place and turns long integers into doubles.
class Builder {
 public:
  static constexpr size_t max_object_size = std::numeric_limits<size_t>::max();
  static constexpr size_t max_array_size = max_object_size;
  static constexpr size_t max_key_size = max_object_size;
  static constexpr size_t max_string_size = max_object_size;

  // The nulls, counted from 0, that stand for these numbers.
  using StandIns = std::vector<std::pair<size_t, double>>;
  Builder(StandIns stand_ins, bool non_finite)
      : stand_ins_(std::move(stand_ins)), non_finite_(non_finite) {}

  Json result() { return std::move(stack_.back()); }

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_array_begin(error_code&) { return true; }
  bool on_object_begin(error_code&) { return true; }
  bool on_comment_part(Piece, error_code&) { return true; }
  bool on_comment(Piece, error_code&) { return true; }

  bool on_key_part(Piece piece, size_t, error_code&) { return gather(piece); }
  bool on_string_part(Piece piece, size_t, error_code&) { return gather(piece); }
  bool on_number_part(Piece piece, error_code&) { return gather(piece); }

  bool on_null(error_code&) {
    const size_t number = nulls_++;
    if (next_stand_in_ < stand_ins_.size() && stand_ins_[next_stand_in_].first == number) {
      return push(stand_ins_[next_stand_in_++].second);
    }
    return push(nullptr);
  }
  bool on_bool(bool value, error_code&) { return push(value); }
  bool on_key(Piece last, size_t, error_code&) { return push(whole(last)); }
  bool on_string(Piece last, size_t, error_code&) { return push(whole(last)); }
  bool on_int64(int64_t, Piece last, error_code& error) { return push_number(last, error); }
  bool on_uint64(uint64_t, Piece last, error_code& error) { return push_number(last, error); }
  bool on_double(double, Piece last, error_code& error) { return push_number(last, error); }

  bool on_array_end(size_t count, error_code&) {
    const auto first = stack_.end() - static_cast<ptrdiff_t>(count);
    JsonArray array(std::make_move_iterator(first), std::make_move_iterator(stack_.end()));
    stack_.erase(first, stack_.end());
    return push(std::move(array));
  }

  bool on_object_end(size_t count, error_code&) {
    const auto first = stack_.end() - static_cast<ptrdiff_t>(2 * count);
    JsonObject object;
    object.reserve(count);
    for (auto key = first; key != stack_.end(); key += 2) {
      object.set(key->as_text(), std::move(key[1]));
    }
    stack_.erase(first, stack_.end());
    return push(std::move(object));
  }

 private:
  bool gather(Piece piece) {
    pieces_.append(piece.data(), piece.size());
    return true;
  }

  std::string whole(Piece last) {
    if (pieces_.empty()) return {last.data(), last.size()};
    gather(last);
    return std::exchange(pieces_, {});
  }

  template <class T>
  bool push(T&& value) {
    stack_.emplace_back(std::forward<T>(value));
    return true;
  }

  bool push_number(Piece last, error_code& error) {
    std::string digits = whole(last);
    if (digits.find_first_of(".eE") == std::string::npos) {
      int64_t value = 0;
      const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      return read.ec == std::errc() ? push(value) : push(BigInt{std::move(digits)});
    }
    const std::optional<double> value = parse_double(digits);
    if (value && (std::isfinite(*value) || non_finite_)) return push(*value);
    error = boost::json::error::exponent_overflow;
    return false;
  }

  JsonArray stack_;  // finished values, and keys, whose container is still open
  std::string pieces_;
  const StandIns stand_ins_;
  size_t next_stand_in_ = 0;
  size_t nulls_ = 0;
  const bool non_finite_;
};

// Boost knows no NaN or Infinity: each becomes a null that the builder turns back. A letter outside
// a text can only begin a literal, so nothing else is touched.
std::string with_stand_ins(std::string_view text, Builder::StandIns& stand_ins) {
  constexpr std::pair<std::string_view, double> LITERALS[] = {
      {"NaN", std::numeric_limits<double>::quiet_NaN()},
      {"Infinity", std::numeric_limits<double>::infinity()},
      {"-Infinity", -std::numeric_limits<double>::infinity()}};
  std::string plain;
  size_t nulls = 0;
  bool in_text = false;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (in_text) {
      if (c == '\\') plain += text[at++];
      if (c == '"') in_text = false;
      if (at < text.size()) plain += text[at];
      continue;
    }
    in_text = c == '"';
    if (text.substr(at).starts_with("null")) ++nulls;
    const auto literal = std::ranges::find_if(
        LITERALS, [&](const auto& known) { return text.substr(at).starts_with(known.first); });
    if (literal == std::end(LITERALS)) {
      plain += c;
      continue;
    }
    stand_ins.emplace_back(nulls++, literal->second);
    plain += "null";
    at += literal->first.size() - 1;
  }
  return plain;
}

std::optional<Json> parse_strictly(std::string_view text, JsonNumbers numbers, error_code& error) {
  boost::json::parse_options options;
  options.max_depth = JSON_MAX_DEPTH;
  const bool non_finite = numbers == JsonNumbers::non_finite;
  Builder::StandIns stand_ins;
  std::string plain;
  if (non_finite) text = plain = with_stand_ins(text, stand_ins);
  boost::json::basic_parser<Builder> parser(options, std::move(stand_ins), non_finite);
  const size_t used = parser.write_some(false, text.data(), text.size(), error);
  if (!error && used < text.size()) error = boost::json::error::extra_data;
  if (error) return std::nullopt;
  return parser.handler().result();
}

// The UTF-16 unit of the \uXXXX escape at `at`, or 0.
unsigned escaped_unit(std::string_view text, size_t at) {
  if (at + 6 > text.size() || text.substr(at, 2) != "\\u") return 0;
  unsigned unit = 0;
  const char* end = text.data() + at + 6;
  return std::from_chars(end - 4, end, unit, 16).ptr == end ? unit : 0;
}

// Pages cut titles inside an emoji; that must not cost the whole document.
std::string replace_unpaired_surrogates(std::string text) {
  for (size_t at = text.find('\\'); at != std::string::npos; at = text.find('\\', at + 2)) {
    const unsigned unit = escaped_unit(text, at);
    if ((unit & 0xFC00) == 0xD800 && (escaped_unit(text, at + 6) & 0xFC00) == 0xDC00) {
      at += 6;
    } else if ((unit & 0xF800) == 0xD800) {
      text.replace(at + 2, 4, "fffd");
    }
  }
  return text;
}

std::optional<Json> parse(std::string_view text, JsonNumbers numbers, error_code& error) {
  if (auto value = parse_strictly(text, numbers, error)) return value;
  const std::string mended = replace_unpaired_surrogates(std::string(text));
  if (mended == text) return std::nullopt;
  error.clear();
  return parse_strictly(mended, numbers, error);
}

}  // namespace

Json parse_json(std::string_view text, JsonNumbers numbers) {
  error_code error;
  if (auto value = parse(text, numbers, error)) return std::move(*value);
  throw Error("JSONDecodeError", error.message());
}

std::optional<Json> try_parse_json(std::string_view text, JsonNumbers numbers) {
  error_code error;
  return parse(text, numbers, error);
}

}  // namespace tesmar
