// A source is a link to a work, or the work's bare id.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesmar::fetch {

// The words of a pasted text that hold a source, each work once.
std::vector<std::string> split_sources(std::string_view text);

// The id as far as the text itself tells it: the bare id, or the path or modal_id key of its first
// link. A short link has to be followed first.
std::optional<std::string> work_id_in(std::string_view source);

}  // namespace tesmar::fetch
