#pragma once

#include <optional>
#include <string>

#include "fetch/pipeline/parts.h"
#include "fetch/transfer/renditions.h"

namespace tesmar::fetch {

// Chooses the rendition of one work, and keeps the breaker and the statistics that follow from it.
class Chooser {
 public:
  Chooser(const PipelineParts& parts, const MediaHosts& hosts, std::string work_id)
      : parts_(parts), hosts_(hosts), work_id_(std::move(work_id)) {}

  // The original that the host's reply offers, if it passes every check; else the log says why.
  std::optional<Rendition> original(const JsonObject& reply, const Deadline& deadline) const;

  // Both throw when no transcode can be had. The second is for an original that turned out bad
  // once it was downloaded.
  Rendition transcode(const Json& detail, const Deadline& deadline) const;
  Rendition transcode_instead(const Json& detail) const;

 private:
  void log_no_original(const std::string& reason) const;
  bool breaker_is_open() const;
  bool looks_original(const std::string& url) const;
  std::optional<Rendition> verified_original(const std::string& url,
                                             const Deadline& deadline) const;
  Rendition best_transcode(const Json& detail, const Deadline& deadline) const;
  void count_transcode() const;

  const PipelineParts& parts_;
  const MediaHosts& hosts_;
  const std::string work_id_;
};

}  // namespace tesmar::fetch
