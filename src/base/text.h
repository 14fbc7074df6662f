// UTF-8 text. Lengths and cuts count code points; white space and digits are Unicode's.
// A function that returns a string_view returns a part of its argument.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tesmar {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

char32_t next_multibyte_code_point(std::string_view text, size_t& at);

// Reads the code point at `at` and steps over it. Bytes that are no UTF-8 read as U+FFFD.
inline char32_t next_code_point(std::string_view text, size_t& at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte >= 0x80) return next_multibyte_code_point(text, at);
  ++at;
  return byte;
}

void append_code_point(std::string& text, char32_t point);

// With U+FFFD for whatever is no UTF-8.
std::string valid_utf8(std::string_view bytes);

// Valid UTF-8 on one line: controls and line or paragraph separators become escapes such as \n and
// \u0085, so that text from outside cannot start a line of its own.
std::string one_line(std::string_view bytes);

// True when nothing of the text shows: it is empty, or holds only blanks and line breaks of any
// script, controls, and zero-width or other characters that Unicode lets a reader ignore.
bool is_invisible(std::string_view text);
// Without control characters, except tab and line feed.
std::string without_controls(std::string_view text);

size_t char_count(std::string_view text);
std::string first_chars(std::string_view text, size_t count);
std::string last_chars(std::string_view text, size_t count);

bool is_space(char32_t point);
bool is_printable(char32_t point);
// A letter, or anything with a numeric value.
bool is_alphanumeric(char32_t point);
// 0 to 9 for a decimal digit of any script, else -1.
int digit_value(char32_t point);

// Both are false for the empty text. Like Python's isdigit(), the first also takes "²" and "①".
bool is_digits(std::string_view text);
bool is_ascii_digits(std::string_view text);

std::string trim(std::string_view text);
// Without any of the ASCII characters of `unwanted`: at both ends, or anywhere.
std::string trim_chars(std::string_view text, std::string_view unwanted);
std::string remove_chars(std::string_view text, std::string_view unwanted);

std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Around the first `separator`. Without one, all of the text is before it and nothing after.
std::string_view before(std::string_view text, std::string_view separator);
std::string_view after(std::string_view text, std::string_view separator);

// Keeps empty fields: "a,,b" has three, "" has one. An empty separator is found nowhere.
std::vector<std::string> split(std::string_view text, std::string_view separator);
// At runs of white space, without empty fields.
std::vector<std::string> split_words(std::string_view text);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// With std::equal_to<>, lets an unordered container of strings be searched by string_view.
struct TextHash : std::hash<std::string_view> {
  using is_transparent = void;
};

}  // namespace tesmar
