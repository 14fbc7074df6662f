#include "store/sent_request.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "base/url.h"

namespace tesmar::store {
namespace {

// Each piece of it a name and a value.
bool is_form(std::string_view text) {
  const std::vector<std::string> pieces = split(text, "&");
  return contains(text, "=") && std::ranges::all_of(pieces, [](const std::string& piece) {
           return piece.empty() || (contains(piece, "=") && !piece.starts_with("="));
         });
}

JsonObject form_members(std::string_view text) {
  JsonObject members;
  for (auto& [name, value] : form_pairs(text)) {
    Json* earlier = members.find(name);
    if (!earlier) {
      members.set(name, std::move(value));
      continue;
    }
    if (!earlier->is_array()) *earlier = JsonArray{std::move(*earlier)};
    earlier->as_array().emplace_back(std::move(value));
  }
  return members;
}

}  // namespace

Json sent_request(const Json& sent) {
  Json request = sent;
  for (int reading = 0; reading < 2 && request.is_text(); ++reading) {
    const std::string text = trim(request.as_text());
    if (std::optional<Json> parsed = try_parse_json(text)) {
      request = std::move(*parsed);
    } else if (is_form(text)) {
      return form_members(text);
    } else {
      break;
    }
  }
  return request;
}

}  // namespace tesmar::store
