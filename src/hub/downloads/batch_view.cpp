#include "hub/downloads/batch_view.h"

#include <algorithm>

#include "base/loose.h"

namespace tesmar::hub {

BatchView::BatchView(const JsonObject& state, std::string job_batch)
    : state_(state), job_batch_(std::move(job_batch)) {
  for (const Json& entry : state["tasks"].items()) {
    if (!entry["workId"].is_null()) tasks_by_id_[to_text(entry["workId"])] = &entry;
  }
}

const Json* BatchView::task(const std::string& video_id) const {
  const auto found = tasks_by_id_.find(video_id);
  if (found == tasks_by_id_.end() || is_other_batch((*found->second)["batch"])) return nullptr;
  return found->second;
}

bool BatchView::kavri_lost(const std::vector<std::string>& remaining) const {
  const auto is_shown = [&](const std::string& video_id) { return task(video_id) != nullptr; };
  if (remaining.empty() || std::ranges::any_of(remaining, is_shown)) return false;
  return !truthy(state_["running"]) || is_other_batch(state_["batch"]);
}

bool BatchView::runs_this_batch() const {
  return truthy(state_["running"]) && !job_batch_.empty() &&
         text_or_empty(state_["batch"]) == job_batch_;
}

bool BatchView::is_other_batch(const Json& label) const {
  return !job_batch_.empty() && truthy(label) && to_text(label) != job_batch_;
}

}  // namespace tesmar::hub
