#include "hub/route.h"

#include <cmath>

#include "base/loose.h"
#include "base/number.h"

namespace tesmar::hub {

bool Call::is_local() const {
  return peer_ip() == "127.0.0.1" || (!peer_ip().empty() && peer_ip() == request.local().address);
}

std::string Call::text(std::string_view key, std::string_view missing) const {
  return member_text(fields(), key, missing);
}

bool Call::flag(std::string_view key) const {
  return truthy(fields()[key]);
}

std::optional<double> Call::number(std::string_view key) const {
  const std::optional<double> value = to_double(fields()[key]);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return round_to(*value, 6);
}

Response json_text_response(std::string body, int status) {
  Response response{.status = status, .body = std::move(body), .cross_origin = true};
  response.headers = {{"Content-Type", "application/json; charset=utf-8"},
                      {"Content-Length", std::to_string(response.body.size())},
                      {"Cache-Control", "no-store"}};
  return response;
}

Reply::Reply(const JsonObject& body, int status)
    : response(json_text_response(dump_json(body), status)) {}

Reply Reply::then(std::function<void()> work) && {
  response.afterwards = std::move(work);
  return std::move(*this);
}

Reply refusal(int status, std::string message) {
  return {json_error(std::move(message)), status};
}

Reply not_found() {
  return refusal(404, "not found");
}

Reply local_only() {
  return refusal(403, "仅限本机调用");
}

}  // namespace tesmar::hub
