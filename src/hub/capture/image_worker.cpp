#include "hub/capture/image_worker.h"

#include "platform/http_client.h"

namespace tesmar::hub {
namespace {

constexpr size_t MIN_IMAGE_BYTES = 100;
constexpr int64_t MAX_IMAGE_BYTES = 32 << 20;
constexpr Seconds IDLE_PAUSE{1};
constexpr const char* USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";
constexpr const char* REFERER = "https://www.douyin.com/";

const char* extension_of(std::string_view image) {
  if (image.starts_with("\x89PNG\r\n\x1a\n")) return ".png";
  if (image.starts_with("RIFF") && image.substr(8, 4) == "WEBP") return ".webp";
  return ".jpg";
}

void download_image(store::Database& db, const store::ImageQueue::Entry& entry) {
  const HttpReply reply =
      http_request({.url = entry.url,
                    .headers = {{"User-Agent", USER_AGENT}, {"Referer", REFERER}},
                    .max_body = MAX_IMAGE_BYTES,
                    .follow_redirects = true,
                    .use_proxy = true});
  if (!reply.succeeded() || reply.body.size() < MIN_IMAGE_BYTES) return;
  const std::string name = entry.product_id + extension_of(reply.body);
  // Which products the pool holds is the owner's business.
  make_owner_only_folder(db.images_dir());
  write_atomically(db.images_dir() / name, reply.body, OWNER_ONLY);
  store::set_image_path(db, entry.product_id, name);
}

}  // namespace

void download_images(store::Database& db, store::ImageQueue& images) {
  while (!this_task::stop_requested()) {
    const std::optional<store::ImageQueue::Entry> entry = images.take();
    if (!entry) return;
    try {
      download_image(db, *entry);
    } catch (const std::exception&) {
      // Expired addresses are routine, and not worth a line each.
    }
    images.finish(entry->product_id);
  }
}

void start_image_worker(Tasks& tasks, store::Database& db, store::ImageQueue& images) {
  tasks.once([&] { images.enqueue_missing(db); });
  tasks.repeat({.every = IDLE_PAUSE}, [&] { download_images(db, images); });
}

}  // namespace tesmar::hub
