// What the handlers of the mail kinds share. A handler catches nothing, and never passes a mail on.
#pragma once

#include <string>

#include "hub/cloud/mailbox.h"
#include "hub/config.h"
#include "hub/lan/tomb_cursors.h"
#include "hub/lan/transport.h"
#include "siblings/group_store.h"
#include "store/capture/image_queue.h"
#include "store/database.h"
#include "store/pool_folders.h"

namespace tesmar::hub {

struct MailContext {
  store::Database& db;
  store::ImageQueue& images;
  const store::PoolFolders& folders;
  const Config& config;
  const Log& log;

  siblings::GroupStore& groups;
  const LanTransport& transport;  // only for the address in file links
  TombCursors& cursors;
  const CloudMailbox& mailbox;

  // A viewer takes everything in, and gives nothing out.
  bool is_viewer() const { return mailbox.identity().role == siblings::VIEWER; }
};

// The service vouches for the sender; the payload is whatever the sender wrote.
struct Mail {
  std::string from_fp;
  std::string from_name;
  std::string from_name_as_sent;  // "None" when missing, for the lines that show it raw
  const JsonObject& payload;

  const Json& operator[](std::string_view key) const { return payload[key]; }
  // The sender, for logs.
  std::string label() const { return cloud_label(from_name); }
};

constexpr const char* REPLY_FAILED = "回寄失败（云端不可达或载荷异常）";

}  // namespace tesmar::hub
