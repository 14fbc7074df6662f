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

JsonObject EndpointTable::endpoints() const {
  std::error_code missing;
  const fs::file_time_type modified = fs::last_write_time(file_, missing);
  const std::lock_guard lock(mutex_);
  if (missing) {
    cached_at_.reset();
    return known_endpoints();
  }
  if (cached_at_ != modified) {
    const Json overrides = read_json_file(file_);
    if (!is_endpoint_table(overrides)) return known_endpoints();
    cached_ = known_endpoints();
    cached_.update(overrides.members());
    cached_at_ = modified;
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
