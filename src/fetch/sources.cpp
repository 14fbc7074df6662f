#include "fetch/sources.h"

#include <unordered_set>

#include "base/regex.h"
#include "base/text.h"

namespace tesmar::fetch {

std::vector<std::string> split_sources(std::string_view text) {
  std::vector<std::string> sources;
  std::unordered_set<std::string> seen;
  for (std::string& word : split_words(text)) {
    const std::optional<std::string> work_id = work_id_in(word);
    if (!work_id && !contains(word, "https://") && !contains(word, "http://")) continue;
    if (seen.insert(work_id.value_or(word)).second) sources.push_back(std::move(word));
  }
  return sources;
}

std::optional<std::string> work_id_in(std::string_view source) {
  static const Regex BARE(R"(\s*([0-9]{10,30})\s*)");
  // A work is named by its path or by the modal_id key: another query value may name any page.
  static const Regex IN_LINK(
      R"(https://(?:[^\s?#]*?/(?:video|note)/|[^\s?#]*\?(?:[^\s#]*&)?modal_id=))"
      R"(([0-9]{10,30})(?![0-9]))");
  if (std::optional<Regex::Match> bare = BARE.match_whole(source)) return (*bare)[1];
  // Only the first link counts: one further on may sit in its query.
  const size_t link = source.find("https://");
  if (link == std::string_view::npos) return std::nullopt;
  const std::optional<Regex::Match> match = IN_LINK.match_start(source.substr(link));
  return match ? std::optional((*match)[1]) : std::nullopt;
}

}  // namespace tesmar::fetch
