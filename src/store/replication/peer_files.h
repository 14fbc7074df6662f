// A peer's finished videos, as files or as links. Neither replaces a file that this hub has.
#pragma once

#include <string_view>

#include "base/json.h"
#include "store/database.h"

namespace tesmar::store {

// Makes a received file the video's own. False when there is no such pool video, or when it is done
// and has a file.
bool pool_receive_file(Database& db, std::string_view video_id, std::string_view file_path,
                       std::string_view verdict, std::string_view batch);

// Whether another video than this one, in the pool or in the bin, has that file.
bool is_file_of_another_video(Database& db, std::string_view file_path, std::string_view video_id);

// Stores each link on its video, if that is done and has no file here. A link applies to its own
// `productId`, or else to `product_id`.
void pool_receive_file_links(Connection& sql, const JsonArray& links,
                             const std::string& product_id);

}  // namespace tesmar::store
