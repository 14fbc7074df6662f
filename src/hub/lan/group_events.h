#pragma once

#include "hub/lan/auto_push.h"
#include "hub/lan/push_queue.h"
#include "hub/lan/removal.h"
#include "hub/pool_events.h"

namespace tesmar::hub {

// Carries the changes made on this hub to its groups.
class GroupEvents final : public PoolEvents {
 public:
  GroupEvents(const LanContext& lan, PushQueue& queue) : lan_(lan), queue_(queue) {}

  void sync_push_enqueue(const std::string& id) override { queue_.sync_push_enqueue(id); }
  void auto_push_pool(const std::string& id) override { hub::auto_push_pool(lan_, id); }
  void meta_auto_push(const std::string& id) override { hub::meta_auto_push(lan_, id); }
  void group_remove_event(const std::vector<std::string>& ids) override {
    hub::group_remove_event(lan_, ids);
  }

 private:
  const LanContext& lan_;
  PushQueue& queue_;
};

}  // namespace tesmar::hub
