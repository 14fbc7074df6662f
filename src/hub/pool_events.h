#pragma once

#include <string>
#include <vector>

namespace tesmar::hub {

// What the group is told when the pool changes on this PC. Whether anything is sent is up to the
// group's settings. Any thread may call these, and a failure to reach a peer is only logged.
class PoolEvents {
 public:
  virtual ~PoolEvents() = default;

  // Anything about the product changed. Returns at once.
  virtual void sync_push_enqueue(const std::string& product_id) = 0;

  // These three wait for the peers, so a route calls them after its reply.
  // The product entered the pool.
  virtual void auto_push_pool(const std::string& product_id) = 0;
  // Its link, note or ROI changed.
  virtual void meta_auto_push(const std::string& product_id) = 0;
  // The products left the pool.
  virtual void group_remove_event(const std::vector<std::string>& product_ids) = 0;
};

}  // namespace tesmar::hub
