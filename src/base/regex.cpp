/*
 * Runs patterns over UTF-8 text through PCRE2 and returns byte offsets with copied group texts.
 * The constructor compiles the pattern once. The single-match methods are calls of find with
 * different options; find_all repeats find, and replace_all walks what find_all returns. Copies of
 * a Regex share the compiled code, which is not changed after construction, while find makes its
 * own match data per call.
 */
#include "base/regex.h"

#include <array>

// Must stand before the include: pcre2.h picks its function names by this width.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "base/error.h"

namespace tesmar {
namespace {

PCRE2_SPTR units(std::string_view text) {
  // An empty view may hold a null pointer, so the engine gets the address of "" instead.
  return reinterpret_cast<PCRE2_SPTR>(text.empty() ? "" : text.data());
}

}  // namespace

struct Regex::Code {
  std::unique_ptr<pcre2_code, void (*)(pcre2_code*)> compiled{nullptr, pcre2_code_free};
};

Regex::Regex(std::string_view pattern) {
  auto code = std::make_shared<Code>();
  int error = 0;
  PCRE2_SIZE offset = 0;
  // Without PCRE2_MATCH_INVALID_UTF, a text with one bad byte would fail as a whole and look like
  // no match.
  code->compiled.reset(pcre2_compile(units(pattern), pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error,
                                     &offset, nullptr));
  if (!code->compiled) {
    std::array<PCRE2_UCHAR, 256> message{};
    pcre2_get_error_message(error, message.data(), message.size());
    throw Error("RegexError", reinterpret_cast<const char*>(message.data()));
  }
  code_ = std::move(code);
}

std::optional<Regex::Match> Regex::find(std::string_view text, size_t from,
                                        unsigned options) const {
  const pcre2_code* compiled = code_->compiled.get();
  const std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> data(
      pcre2_match_data_create_from_pattern(compiled, nullptr), pcre2_match_data_free);
  const int taken =
      pcre2_match(compiled, units(text), text.size(), from, options, data.get(), nullptr);
  // Negative for no match and for errors alike; otherwise one more than the highest group that
  // took part.
  if (taken <= 0) return std::nullopt;

  const PCRE2_SIZE* spans = pcre2_get_ovector_pointer(data.get());
  Match match{.begin = spans[0], .end = spans[1]};
  // Sized by the pattern, not by `taken`: (a)|(b)|(c) on "b" gives taken 3 but four groups, the
  // last "".
  match.groups.resize(pcre2_get_ovector_count(data.get()));
  for (int group = 0; group < taken; ++group, spans += 2) {
    if (spans[0] != PCRE2_UNSET) match.groups[group] = text.substr(spans[0], spans[1] - spans[0]);
  }
  return match;
}

std::optional<Regex::Match> Regex::search(std::string_view text) const {
  return find(text, 0, 0);
}

std::optional<Regex::Match> Regex::match_start(std::string_view text) const {
  auto match = find(text, 0, PCRE2_ANCHORED);
  return match && match->begin == 0 ? std::move(match) : std::nullopt;
}

std::optional<Regex::Match> Regex::match_whole(std::string_view text) const {
  // The engine takes a byte that is no UTF-8 for an end of the text, so check the span too.
  auto match = find(text, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
  return match && match->begin == 0 && match->end == text.size() ? std::move(match) : std::nullopt;
}

std::vector<Regex::Match> Regex::find_all(std::string_view text) const {
  std::vector<Match> matches;
  for (auto match = search(text); match;) {
    const Match& last = matches.emplace_back(std::move(*match));
    // After an empty match the search resumes at the same place but must not be empty there, or
    // the loop would never end. a* on "ba" gives the spans 0-0, 1-2 and 2-2.
    match = find(text, last.end, last.begin == last.end ? PCRE2_NOTEMPTY_ATSTART : 0);
  }
  return matches;
}

std::string Regex::replace_all(std::string_view text, std::string_view replacement) const {
  std::string out;
  size_t copied = 0;
  for (const Match& match : find_all(text)) {
    out.append(text.substr(copied, match.begin - copied)).append(replacement);
    copied = match.end;
  }
  return out.append(text.substr(copied));
}

}  // namespace tesmar
