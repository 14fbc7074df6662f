/*
 * Walks, measures, cuts, cleans and splits UTF-8 text, with ICU supplying the Unicode properties
 * and case mappings. Functions that work by character advance a byte offset with next_code_point,
 * which turns bad bytes into U+FFFD; cuts then slice the original bytes at such offsets. Functions
 * that look for separators or unwanted characters compare bytes instead. Nothing here keeps state
 * between calls.
 */
#include "base/text.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tesmar {
namespace {

// Where the code point after the first `count` begins.
size_t offset_of(std::string_view text, size_t count) {
  size_t at = 0;
  // Stops at the end of the text, so a count that is too large gives text.size() and first_chars
  // returns everything.
  for (; count > 0 && at < text.size(); --count) next_code_point(text, at);
  return at;
}

// Bytes that are no UTF-8 turn into U+FFFD here, so a case change that goes through ICU replaces
// them.
icu::UnicodeString to_icu(std::string_view text) {
  return icu::UnicodeString::fromUTF8({text.data(), static_cast<int32_t>(text.size())});
}

std::string from_icu(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// A symbol to Unicode, but it shows as a blank, and no property says so.
constexpr char32_t BRAILLE_BLANK = 0x2800;

bool shows_nothing(char32_t point) {
  const auto code = static_cast<UChar32>(point);
  const uint32_t category = U_GET_GC_MASK(code);
  // Format characters are zero-width, save the few signs that stand before a number.
  const bool zero_width =
      (category & U_GC_CF_MASK) && !u_hasBinaryProperty(code, UCHAR_PREPENDED_CONCATENATION_MARK);
  // The tests overlap, but none covers the rest: U+200B is a format character, while U+3164 is a
  // letter by category and is caught as default ignorable.
  return (category & (U_GC_CC_MASK | U_GC_Z_MASK)) || zero_width || u_isUWhiteSpace(code) ||
         u_hasBinaryProperty(code, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || point == BRAILLE_BLANK;
}

}  // namespace

char32_t next_multibyte_code_point(std::string_view text, size_t& at) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  UChar32 point = 0;
  // Steps over at least one byte even when the sequence is broken or cut short, which is what lets
  // the callers' loops end.
  U8_NEXT_OR_FFFD(bytes, at, text.size(), point);
  return point;
}

void append_code_point(std::string& text, char32_t point) {
  std::array<char, U8_MAX_LENGTH> bytes{};
  size_t length = 0;
  // The macro checks nothing: `point` must be a real code point, as next_code_point delivers. The
  // buffer holds the longest encoding, four bytes.
  U8_APPEND_UNSAFE(bytes, length, point);
  text.append(bytes.data(), length);
}

std::string valid_utf8(std::string_view bytes) {
  std::string text;
  // A first guess, not a bound: a bad byte grows to the three bytes of U+FFFD, so "a", 0xFF, "b"
  // becomes five bytes.
  text.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) append_code_point(text, next_code_point(bytes, at));
  return text;
}

// A backslash already in the text is kept as it is, so the result cannot be turned back: a line
// feed and a written \n look alike.
std::string one_line(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    const char32_t point = next_code_point(bytes, at);
    const auto type = u_charType(static_cast<UChar32>(point));
    if (type != U_CONTROL_CHAR && type != U_LINE_SEPARATOR && type != U_PARAGRAPH_SEPARATOR) {
      append_code_point(text, point);
    } else if (point == '\n') {
      text += "\\n";
    } else if (point == '\r') {
      text += "\\r";
    } else if (point == '\t') {
      text += "\\t";
    } else {
      // Four digits suffice, because controls end at U+009F and the two separators are U+2028 and
      // U+2029.
      text += fmt::format("\\u{:04x}", static_cast<uint32_t>(point));
    }
  }
  return text;
}

bool is_invisible(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    // A bad byte reads as U+FFFD, which is a visible symbol, so such a text does not count as
    // invisible.
    if (!shows_nothing(next_code_point(text, at))) return false;
  }
  return true;
}

std::string without_controls(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const char32_t point = next_code_point(text, at);
    // A carriage return is dropped, which makes "\r\n" a plain "\n". U+2028 and U+2029 are no
    // controls and stay.
    if (point == '\t' || point == '\n' ||
        u_charType(static_cast<UChar32>(point)) != U_CONTROL_CHAR) {
      append_code_point(kept, point);
    }
  }
  return kept;
}

// Counts code points, not what a reader sees as one character: "e" followed by a combining accent
// is 2.
size_t char_count(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++count) next_code_point(text, at);
  return count;
}

std::string first_chars(std::string_view text, size_t count) {
  return std::string(text.substr(0, offset_of(text, count)));
}

std::string last_chars(std::string_view text, size_t count) {
  const size_t all = char_count(text);
  // The min keeps the unsigned subtraction from wrapping: 5 characters of "abc" skip 3 - 3 = 0.
  return std::string(text.substr(offset_of(text, all - std::min(all, count))));
}

bool is_space(char32_t point) {
  // Takes 0x1C to 0x1F as blanks, as Python does; the Unicode property used below leaves them out.
  if (point < 0x80) return (point >= 0x09 && point <= 0x0D) || (point >= 0x1C && point <= 0x20);
  return u_isUWhiteSpace(static_cast<UChar32>(point));
}

bool is_printable(char32_t point) {
  // The plain space is the one separator that passes; U+00A0, unassigned and private-use code
  // points do not.
  return point == ' ' || !(U_GET_GC_MASK(point) & (U_GC_C_MASK | U_GC_Z_MASK));
}

bool is_alphanumeric(char32_t point) {
  const auto code = static_cast<UChar32>(point);
  return u_isalpha(code) || u_getNumericValue(code) != U_NO_NUMERIC_VALUE;
}

int digit_value(char32_t point) {
  if (point < 0x80) return point >= '0' && point <= '9' ? static_cast<int>(point - '0') : -1;
  // ICU gives -1 for what is no decimal digit, "²" included, although is_digits accepts that one.
  return u_charDigitValue(static_cast<UChar32>(point));
}

bool is_digits(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const auto point = static_cast<UChar32>(next_code_point(text, at));
    const int type = u_getIntPropertyValue(point, UCHAR_NUMERIC_TYPE);
    // A fraction such as "½" has the numeric type of neither and fails.
    if (type != U_NT_DECIMAL && type != U_NT_DIGIT) return false;
  }
  return !text.empty();
}

bool is_ascii_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::string trim(std::string_view text) {
  // Both start at the end, so a text of blanks gives "". For " ab " begin drops from 4 to 1 and
  // stays, and end moves on to 3, which leaves "ab".
  size_t begin = text.size();
  size_t end = text.size();
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    if (is_space(next_code_point(text, at))) continue;
    begin = std::min(begin, start);
    end = at;
  }
  return std::string(text.substr(begin, end - begin));
}

// Compares single bytes, which is why `unwanted` must be ASCII: a longer character in it could
// match part of another one.
std::string trim_chars(std::string_view text, std::string_view unwanted) {
  const size_t begin = text.find_first_not_of(unwanted);
  if (begin == std::string_view::npos) return "";
  return std::string(text.substr(begin, text.find_last_not_of(unwanted) + 1 - begin));
}

std::string remove_chars(std::string_view text, std::string_view unwanted) {
  std::string kept(text);
  std::erase_if(kept, [&](char c) { return unwanted.find(c) != std::string_view::npos; });
  return kept;
}

std::string to_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // The first non-ASCII byte hands the whole original text to ICU. The root locale keeps the
    // result independent of the machine's language, as with the Turkish i.
    if (c & 0x80) return from_icu(to_icu(text).toLower(icu::Locale::getRoot()));
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  }
  return lower;
}

std::string to_upper(std::string_view text) {
  // The length may change: "ß" becomes "SS".
  return from_icu(to_icu(text).toUpper(icu::Locale::getRoot()));
}

std::string_view before(std::string_view text, std::string_view separator) {
  return text.substr(0, text.find(separator));
}

std::string_view after(std::string_view text, std::string_view separator) {
  const size_t at = text.find(separator);
  return text.substr(at == std::string_view::npos ? text.size() : at + separator.size());
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> fields;
  // An empty separator would be found at 0 again and again without shortening the text, and the
  // loop below would not end.
  if (separator.empty()) return {std::string(text)};
  for (size_t at = 0; (at = text.find(separator)) != std::string_view::npos;) {
    fields.emplace_back(text.substr(0, at));
    text.remove_prefix(at + separator.size());
  }
  fields.emplace_back(text);
  return fields;
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  size_t begin = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    if (!is_space(next_code_point(text, at))) continue;
    // False at a leading blank and within a run of blanks, where no word has begun since the last
    // one.
    if (start > begin) words.emplace_back(text.substr(begin, start - begin));
    begin = at;
  }
  if (begin < text.size()) words.emplace_back(text.substr(begin));
  return words;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

// What was put in is not searched again: "aa" to "a" turns "aaa" into "aa". An empty `from`
// changes nothing.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  return join(split(text, from), to);
}

}  // namespace tesmar
