#pragma once

#include <string_view>

#include "store/database.h"

namespace tesmar::store {

// Stores the references of a captured ranking of videos; it creates no product and no video.
// Answers {ok, refsPending, win}, or a refusal when the rows are no list.
JsonObject ingest_video_rank(Database& db, const JsonObject& body, std::string_view url);

}  // namespace tesmar::store
