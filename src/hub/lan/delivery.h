// What the senders of products and metadata share.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "hub/lan/context.h"

namespace tesmar::hub {

constexpr std::string_view PUSH_PATH = "/api/group/push";
constexpr Seconds PUSH_TIMEOUT{15};
constexpr const char* MAIL_FAILED = "云端寄信失败";
// Of a single reason in the group log.
constexpr size_t REASON_CHARS = 160;

// The product ids of a request, trimmed and without blanks.
std::vector<std::string> listed_ids(const Json& list);

// A "pool_push" mail: `head`, then the payload's product, metadata and videos.
JsonObject pool_push_mail(const JsonObject& head, const JsonObject& payload);
// Adds those of the payload's `lists` that are not empty.
void copy_filled(const JsonObject& payload, std::initializer_list<std::string_view> lists,
                 JsonObject& mail);

// Several failures, short enough for the group log.
std::string brief(const std::vector<std::string>& failures);

// One change on its way to all who get this hub's changes.
class Broadcast {
 public:
  explicit Broadcast(const LanContext& lan) : lan_(lan) {}

  // Each sends only where this hub is no viewer. The whole cloud group counts as one delivery.
  void to_cloud(const JsonObject& mail);
  void to_lan(std::string_view path, const JsonObject& body, Seconds timeout);

  int sent() const { return sent_; }
  // `fields`, followed by `sent`, `ok` and `err`, for the group log.
  JsonObject after(JsonObject fields) const;
  // For the hub log: how many it reached, and whom it did not.
  std::string summary() const;

 private:
  const LanContext& lan_;
  int sent_ = 0;
  std::vector<std::string> failures_;
};

}  // namespace tesmar::hub
