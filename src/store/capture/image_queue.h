#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

#include "store/database.h"

namespace tesmar::store {

// The products whose picture is still to be copied, since the captured addresses expire. A product
// is in the queue at most once, from enqueue_image until finish.
class ImageQueue {
 public:
  struct Entry {
    std::string product_id;
    std::string url;
  };

  // A step of the caller's session. Skips an empty id or address, and a product that has a copy.
  void enqueue_image(Connection& sql, const std::string& product_id, const std::string& url);
  // Every product that has an address but no copy.
  void enqueue_missing(Database& db);

  // The oldest entry. Call finish when its download has ended, however it went.
  std::optional<Entry> take();
  void finish(const std::string& product_id);

 private:
  void push(Entry entry);

  std::mutex mutex_;  // guards both
  std::deque<Entry> queue_;
  std::unordered_set<std::string> seen_;  // queued or being downloaded
};

// Records the name of a product's copy in the picture folder.
void set_image_path(Database& db, const std::string& product_id, const std::string& file_name);

}  // namespace tesmar::store
