#include "hub/capture/endpoints.h"

#include <algorithm>

#include "base/text.h"

namespace tesmar::hub {
namespace {

JsonObject known_endpoints() {
  return {{"video_bring_good", "/compass_api/shop/product/product_rank/video_bring_good"},
          {"cate_list", "/compass_api/config_center/category/cate_list"},
          {"entity_by_ref", "/compass_api/shop/common/market/entity_by_ref"}};
}

}  // namespace

bool is_endpoint_table(const Json& value) {
  const auto is_fragment = [](const JsonObject::Member& entry) {
    return entry.value.is_text() && entry.value.as_text().starts_with('/');
  };
  return !value.members().empty() && std::ranges::all_of(value.members(), is_fragment);
}

// Like a missing file, which it stands for until the first call.
EndpointTable::EndpointTable(fs::path file) : file_(std::move(file)), cached_(known_endpoints()) {}

JsonObject EndpointTable::endpoints() const {
  // By content, since two edits within one tick of the file clock leave the same time.
  std::optional<std::string> text = try_read_file(file_);
  const std::lock_guard lock(mutex_);
  if (text != cached_text_) {
    const std::optional<Json> overrides = text ? parse_json_file_text(*text) : std::nullopt;
    cached_ = known_endpoints();
    if (overrides && is_endpoint_table(*overrides)) cached_.update(overrides->members());
    cached_text_ = std::move(text);
  }
  return cached_;
}

std::string EndpointTable::name_of(std::string_view lower_case_url) const {
  for (const auto& [name, fragment] : endpoints()) {
    if (contains(lower_case_url, fragment.as_text())) return name;
  }
  return "";
}

}  // namespace tesmar::hub
