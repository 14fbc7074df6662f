#pragma once

#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace tesmar::hub {

// Where the capture endpoint hands over what belongs to the ad data. `report` is the whole capture
// as the hook sent it. Any thread may call these.
class AdCaptures {
 public:
  virtual ~AdCaptures() = default;

  // A capture of the shop's own pages; `kind` is "ad" or "compass". The result is the reply.
  virtual JsonObject ingest_qc(std::string_view kind, const JsonObject& report,
                               const std::string& body_hash) = 0;
  // A capture that no endpoint claims, which may still list videos. Returns how many were stored.
  virtual int64_t ingest_listen_videos(const JsonObject& report, const std::string& body_hash) = 0;
};

// A hub that keeps no ad data.
class NoAdCaptures : public AdCaptures {
 public:
  JsonObject ingest_qc(std::string_view, const JsonObject&, const std::string&) override {
    return json_error("本版本不保存投放数据");
  }
  int64_t ingest_listen_videos(const JsonObject&, const std::string&) override { return 0; }
};

}  // namespace tesmar::hub
