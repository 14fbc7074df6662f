#pragma once

#include <string>

#include "store/capture/image_queue.h"
#include "store/capture/video_record.h"
#include "store/database.h"

namespace tesmar::store {

// A captured ranking of products.
struct ProductListCapture {
  const JsonObject& body;
  std::string url;
  std::string endpoint;
  std::string hash;
};

// Stores the products with their videos and references, wholly or not at all, and queues their
// pictures. Answers {ok, newProducts, videosAdded, refsPending}, where "new" means not yet seen
// today, or a refusal when the body holds no list.
JsonObject ingest_compass_bring_good(Database& db, ImageQueue& images, VideoRowSample& sample,
                                     const ProductListCapture& capture);

}  // namespace tesmar::store
