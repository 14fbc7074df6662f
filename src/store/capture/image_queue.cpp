/*
 * Holds in memory the pictures that wait for a download. take removes an entry from the queue but
 * leaves its id in seen_, so the product cannot be queued again until finish. After a successful
 * download, set_image_path should come before finish, or a capture in between would queue the
 * product again.
 */
#include "store/capture/image_queue.h"

namespace tesmar::store {

void ImageQueue::enqueue_image(Connection& sql, const std::string& product_id,
                               const std::string& url) {
  if (product_id.empty() || url.empty()) return;
  if (sql.exists("SELECT 1 FROM products WHERE product_id=? AND image_path!=''", product_id))
    return;
  push({product_id, url});
}

void ImageQueue::enqueue_missing(Database& db) {
  Session sql(db);
  for (const Row& row : sql.query(
           "SELECT product_id, image_url FROM products WHERE image_path='' AND image_url!=''")) {
    push({row.text(0), row.text(1)});
  }
}

void ImageQueue::push(Entry entry) {
  const std::lock_guard lock(mutex_);
  // The first address wins: a later one for the same product is dropped while the id is in seen_.
  if (seen_.insert(entry.product_id).second) queue_.push_back(std::move(entry));
}

std::optional<ImageQueue::Entry> ImageQueue::take() {
  const std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  Entry entry = std::move(queue_.front());
  queue_.pop_front();
  return entry;
}

void ImageQueue::finish(const std::string& product_id) {
  const std::lock_guard lock(mutex_);
  // From here a product whose download failed can be queued again.
  seen_.erase(product_id);
}

void set_image_path(Database& db, const std::string& product_id, const std::string& file_name) {
  Session sql(db);
  sql.execute("UPDATE products SET image_path=? WHERE product_id=?", file_name, product_id);
  sql.commit();
}

}  // namespace tesmar::store
