#pragma once

#include "hub/config.h"
#include "hub/lan/cloud_group.h"
#include "hub/lan/peers.h"
#include "hub/lan/transport.h"
#include "hub/log.h"
#include "siblings/cloud_group_store.h"
#include "siblings/group_store.h"
#include "store/capture/image_queue.h"
#include "store/database.h"
#include "store/pool_folders.h"

namespace tesmar::hub {

// What sharing the pool works with: the pool, the group and the two roads to it.
struct LanContext {
  store::Database& db;
  store::ImageQueue& images;
  const store::PoolFolders& folders;
  const Config& config;
  const Log& log;

  siblings::GroupStore& groups;
  const LanPeers& peers;
  const LanTransport& transport;

  const siblings::CloudGroupStore& cloud_identity;
  CloudGroup& cloud;
};

}  // namespace tesmar::hub
