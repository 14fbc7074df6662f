#pragma once

#include <functional>
#include <string>

#include "hub/pool_events.h"
#include "hub/route.h"
#include "store/database.h"

namespace tesmar::hub {

// Removes the preview copy of a video. It is given ids of ASCII digits only.
using DropPreview = std::function<void(const std::string& video_id)>;

// A pooled product's videos and their recycle bin.
Routes video_routes(store::Database& db, PoolEvents& events, const DropPreview& drop_preview);

}  // namespace tesmar::hub
