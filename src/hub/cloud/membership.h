#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "hub/lan/cloud_group.h"
#include "hub/log.h"
#include "hub/route.h"
#include "platform/tasks.h"
#include "siblings/cloud_client.h"
#include "siblings/cloud_group_store.h"
#include "siblings/group_store.h"

namespace tesmar::hub {

// Creating, joining and leaving a cloud group. The group lives in the service, which also decides
// who may do what; this hub keeps only its identity there. Each call returns its route's answer.
class CloudMembership {
 public:
  CloudMembership(const siblings::CloudClient& cloud, siblings::CloudGroupStore& identity,
                  siblings::GroupStore& groups, CloudGroup& group, Tasks& tasks, const Log& log)
      : cloud_(cloud),
        identity_(identity),
        groups_(groups),
        group_(group),
        tasks_(tasks),
        log_(log) {}

  JsonObject cloud_status();
  JsonObject cloud_create(const JsonObject& request);
  JsonObject cloud_join(const JsonObject& request);
  JsonObject cloud_role(const JsonObject& request);
  JsonObject cloud_leave();
  JsonObject cloud_kick(const JsonObject& request);

 private:
  void note(const std::string& text);
  // So that the pool need not wait for the next regular alignment.
  void start_first_pull(const char* reason);

  const siblings::CloudClient& cloud_;
  siblings::CloudGroupStore& identity_;
  siblings::GroupStore& groups_;
  CloudGroup& group_;
  Tasks& tasks_;
  const Log& log_;
  std::mutex changing_;  // held across a change's request, so that a double click makes one group
};

Routes cloud_membership_routes(CloudMembership& membership);

}  // namespace tesmar::hub
