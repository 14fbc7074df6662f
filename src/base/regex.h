#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesmar {

// A compiled pattern over UTF-8, with Unicode \d, \s and \w; "(?i)" ignores case. Safe to share
// between threads. A search that exceeds the engine's limits counts as no match.
class Regex {
 public:
  struct Match {
    size_t begin = 0;  // byte offsets of the whole match
    size_t end = 0;
    std::vector<std::string> groups;  // the whole match first; "" for a group that took no part

    const std::string& operator[](size_t group) const { return groups.at(group); }
  };

  // Throws a "RegexError".
  explicit Regex(std::string_view pattern);

  std::optional<Match> search(std::string_view text) const;
  std::optional<Match> match_start(std::string_view text) const;
  std::optional<Match> match_whole(std::string_view text) const;
  std::vector<Match> find_all(std::string_view text) const;
  // The replacement is taken literally.
  std::string replace_all(std::string_view text, std::string_view replacement) const;

 private:
  struct Code;
  std::optional<Match> find(std::string_view text, size_t from, unsigned options) const;

  std::shared_ptr<const Code> code_;
};

}  // namespace tesmar
