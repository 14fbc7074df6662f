#pragma once

#include "hub/capture/archive.h"
#include "hub/capture/endpoints.h"
#include "hub/pool_events.h"
#include "hub/route.h"
#include "store/ads/ad_data.h"
#include "store/capture/image_queue.h"
#include "store/capture/video_record.h"

namespace tesmar::hub {

// The entry of every capture: it is named, hashed, archived, and handed to the one part of the
// store that understands it. Safe from any thread.
class Ingest {
 public:
  Ingest(const Paths& paths, const EndpointTable& endpoints, store::Database& db,
         store::ImageQueue& images, store::AdData& ads, PoolEvents& events, const Log& log);

  // The reply for the hook. What the store throws passes through; the capture is archived by then.
  JsonObject handle_ingest(const JsonObject& report);

  void mend_archive() { archive_.mend(); }

 private:
  JsonObject shop_page(const Capture& capture, std::string_view kind);
  // Nothing for an endpoint without an ingestion of its own.
  std::optional<JsonObject> known_page(const Capture& capture);
  JsonObject other_page(const Capture& capture);

  JsonObject product_list(const Capture& capture);
  JsonObject video_rank(const Capture& capture);
  JsonObject category_list(const Capture& capture);
  JsonObject reference_lookup(const Capture& capture);

  const EndpointTable& endpoints_;
  store::Database& db_;
  store::ImageQueue& images_;
  store::AdData& ads_;
  PoolEvents& events_;
  const Log& log_;
  Archive archive_;
  store::VideoRowSample sample_;
};

// What the browser hook posts: captures and timing samples.
Routes capture_routes(Ingest& ingest, store::Database& db);

}  // namespace tesmar::hub
