#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "base/json.h"

namespace tesmar::hub {

// One snapshot of the app's state, as it concerns one job. The app lists every task since it
// started, so what an older batch left behind must not count. The snapshot must outlive the view.
class BatchView {
 public:
  BatchView(const JsonObject& state, std::string job_batch);

  // Null when the app shows no task of this batch for the video.
  const Json* task(const std::string& video_id) const;

  // Whether the app will never report these videos, because it has restarted.
  bool kavri_lost(const std::vector<std::string>& remaining) const;
  // Whether the app is still at work on this very batch. Once it is not, its tasks are final.
  bool runs_this_batch() const;

 private:
  // An empty label, on either side, matches any.
  bool is_other_batch(const Json& label) const;

  const JsonObject& state_;
  const std::string job_batch_;
  std::unordered_map<std::string, const Json*> tasks_by_id_;
};

}  // namespace tesmar::hub
