#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace tesmar::store {

// A product's video as seen on a shop page. These never mix with the selection side's videos.
struct ListenedVideo {
  std::string video_id;
  std::string aweme_id;
  std::string title;
  std::string image_url;
  std::optional<int64_t> duration;
  std::string product_id;
};

// Every object with a video id and a title, at its first appearance. It belongs to the product
// that it names, else to the one in the address; without either it is left out.
std::vector<ListenedVideo> qc_video_rows(const Json& body, std::string_view url);

}  // namespace tesmar::store
