#include "hub/router.h"

#include <algorithm>

#include "base/error.h"
#include "store/ads/words.h"

namespace tesmar::hub {
namespace {

constexpr int64_t MAX_JSON_BODY = 8 << 20;

Reply bad_body() {
  return refusal(400, "无效请求体");
}

std::string fault_text(const BodyFault& fault, int64_t length) {
  switch (fault.kind) {
    case BodyFault::Kind::empty:
      return "空";
    case BodyFault::Kind::chunked:
      return "分块传输，未给出 Content-Length";
    case BodyFault::Kind::too_large:
      return fmt::format("{} 字节，超过上限 {} 字节", length, MAX_JSON_BODY);
    case BodyFault::Kind::cut_short:
      return fmt::format("只收到 {} / {} 字节，连接已断开", fault.received, length);
    case BodyFault::Kind::not_json:
      return fmt::format("{} 字节，不是有效的 JSON（{}）", length, fault.error);
  }
  return "";
}

Reply preflight() {
  return Response{.status = 204,
                  .headers = {{"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
                              {"Access-Control-Allow-Headers", "Content-Type"},
                              {"Content-Length", "0"}},
                  .cross_origin = true};
}

bool matches(const Route& route, const Request& request) {
  const bool is_post = route.method == Method::post || route.method == Method::post_raw;
  if (is_post != (request.method == "POST")) return false;
  return route.method == Method::get_prefix ? request.path().starts_with(route.path)
                                            : request.path() == route.path;
}

}  // namespace

void Router::add(Routes routes) {
  for (Route& route : routes) {
    const auto same = [&](const Route& known) {
      return known.method == route.method && known.path == route.path;
    };
    if (std::ranges::any_of(routes_, same))
      throw Error("ValueError", "two routes for " + route.path);
    routes_.push_back(std::move(route));
  }
}

HttpServer::Options Router::server_options(Endpoint where) const {
  std::vector<std::string> for_peers;
  for (const Route& route : routes_) {
    if (route.access == Access::peers) for_peers.push_back(route.path);
  }
  return {.where = std::move(where),
          .name = "TesmarHub/0.1",
          .handler = [this](Request& request) { return answer(request).response; },
          // The browser hook and the selection bar run on these sites' pages. Another site may
          // link to a page or a picture, and play a video in its own player.
          .origins =
              OriginRule{.sites = {std::string(store::ANALYTICS_HOST), std::string(store::AD_HOST)},
                         .extensions = true,
                         .guarded = {"/api/", "/ingest"},
                         .unguarded = {"/api/video/stream"},
                         .peers = std::move(for_peers)},
          .refused = [] { return local_only().response; },
          .malformed = [] { return bad_body().response; },
          .on_error = [this](const Request& request,
                             const std::exception& error) { log_failure(request, error); }};
}

Reply Router::answer(Request& request) const {
  if (request.method == "OPTIONS") return preflight();
  if (request.method != "GET" && request.method != "POST")
    return refusal(501, "unsupported method");
  try {
    return dispatch(request);
  } catch (const std::exception& error) {
    log_failure(request, error);
    return refusal(500, describe(error));
  }
}

Reply Router::dispatch(Request& request) const {
  Call call{request};
  const Route* route = find(request);
  if (route && route->access == Access::local && !call.is_local()) return local_only();

  maintenance_.maybe_daily_cleanup();
  if (request.method == "POST" && !(route && route->method == Method::post_raw)) {
    BodyFault fault;
    std::optional<Json> body = request.read_json(MAX_JSON_BODY, &fault);
    if (!body || body->is_null()) {
      log_("拒收 {} 的请求体：{}", request.path(),
           body ? "JSON null" : fault_text(fault, request.content_length));
      return bad_body();
    }
    call.body = std::move(*body);
  }
  return route ? route->handler(call) : not_found();
}

const Route* Router::find(const Request& request) const {
  const auto found =
      std::ranges::find_if(routes_, [&](const Route& route) { return matches(route, request); });
  return found == routes_.end() ? nullptr : &*found;
}

void Router::log_failure(const Request& request, const std::exception& error) const {
  log_.failure(fmt::format("处理 {} 失败：", request.path()), error);
}

}  // namespace tesmar::hub
