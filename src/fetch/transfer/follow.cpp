#include "fetch/transfer/follow.h"

#include <algorithm>

#include "fetch/fail.h"

namespace tesmar::fetch {
namespace {

constexpr int HTTPS_PORT = 443;
constexpr const char* HOME_PAGE = "https://www.douyin.com/";

bool is_on(const std::string& host, std::string_view domain) {
  return host == domain || host.ends_with("." + std::string(domain));
}

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

bool allowed(const Settings& settings, const std::string& url, const Domains& domains) {
  const std::optional<RequestUrl> parts = parse_request_url(url);
  if (!parts || parts->scheme != "https" || parts->has_user || parts->port != HTTPS_PORT) {
    return false;
  }
  const std::string& host = parts->host;
  if (is_on(host, scripts::SIGNED_CDN_DOMAIN) && !settings.signed_cdn_host_re.match_whole(host))
    return false;
  return std::ranges::any_of(domains, [&](const auto& domain) { return is_on(host, domain); });
}

Headers page_headers(std::string user_agent) {
  return {{"User-Agent", std::move(user_agent)},
          {"Referer", HOME_PAGE},
          {"Accept-Encoding", "identity"}};
}

std::optional<std::string> get_or_redirect(HttpCall call) {
  call.use_proxy = true;
  call.on_head = [on_answer = std::move(call.on_head)](const HttpReply& reply) {
    return !is_redirect(reply.status) && on_answer(reply);
  };
  const HttpReply reply = http_request(call);
  if (!is_redirect(reply.status)) return std::nullopt;

  const std::string location = header_value(reply.headers, "Location");
  if (location.empty()) throw Fail("跳转未返回目标地址。", "BAD_REDIRECT");
  // What cannot be read as an address stays as it is, and fails the allow-list.
  const std::optional<RequestUrl> target = parse_request_url(location, call.url);
  return target ? target->url : location;
}

std::string follow_get(const Settings& settings, HttpCall call, const Domains& domains) {
  for (int64_t hop = 0; hop < settings.max_redirects; ++hop) {
    if (!allowed(settings, call.url, domains)) {
      throw Fail("地址或跳转域名未通过白名单检查。", "DOMAIN_REJECTED");
    }
    std::optional<std::string> target = get_or_redirect(call);
    if (!target) return call.url;
    call.url = std::move(*target);
  }
  throw Fail("跳转次数过多。", "TOO_MANY_REDIRECTS");
}

}  // namespace tesmar::fetch
