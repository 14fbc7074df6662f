#include "hub/downloads/app_client.h"

#include <fmt/format.h>

#include "base/error.h"
#include "base/loose.h"
#include "base/text.h"
#include "platform/http_client.h"

namespace tesmar::hub {
namespace {

constexpr Seconds START_TIMEOUT{15};
constexpr Seconds STOP_TIMEOUT{10};
constexpr const char* VIDEO_PAGE = "https://www.douyin.com/video/";

Json answer_to(const HttpCall& call) {
  const HttpReply reply = http_request(call);
  if (!reply.succeeded()) throw Error("HTTPError", fmt::format("HTTP Error {}", reply.status));
  return parse_json(reply.body);
}

std::string page_links(std::vector<std::string> video_ids) {
  for (std::string& id : video_ids) id.insert(0, VIDEO_PAGE);
  return join(video_ids, " ");
}

}  // namespace

Json AppClient::state(Seconds timeout) const {
  return answer_to({.url = base_ + "/api/state", .timeout = timeout});
}

std::optional<Json> AppClient::kavri_state() const {
  try {
    Json snapshot = state();
    if (snapshot.is_object()) return snapshot;
  } catch (const Error&) {
    // An app that is not running is an ordinary state.
  }
  return std::nullopt;
}

bool AppClient::kavri_engine_running() const {
  const std::optional<Json> snapshot = kavri_state();
  return snapshot && truthy((*snapshot)["running"]);
}

JsonObject AppClient::start(const std::vector<std::string>& video_ids, const std::string& name,
                            const std::optional<fs::path>& folder) const {
  JsonObject batch{{"links", page_links(video_ids)}, {"batch", folder ? folder->string() : name}};
  if (folder) batch.set("out_dir", folder->string());
  return answer_to(json_post(base_ + "/api/start", batch, START_TIMEOUT, {.ascii = true}))
      .as_object();
}

JsonObject AppClient::stop() const {
  return answer_to(json_post(base_ + "/api/stop", JsonObject(), STOP_TIMEOUT)).as_object();
}

}  // namespace tesmar::hub
