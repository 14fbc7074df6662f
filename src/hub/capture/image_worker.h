#pragma once

#include "platform/tasks.h"
#include "store/capture/image_queue.h"

namespace tesmar::hub {

// Downloads the queued pictures, one at a time, until none is left. One that fails is dropped
// silently: the next capture of its product, or the next start, queues it again.
void download_images(store::Database& db, store::ImageQueue& images);

// Queues what earlier runs have missed, then keeps working the queue off.
void start_image_worker(Tasks& tasks, store::Database& db, store::ImageQueue& images);

}  // namespace tesmar::hub
