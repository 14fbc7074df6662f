#include "platform/origin_rule.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "base/text.h"
#include "platform/system.h"

namespace tesmar {
namespace {

constexpr std::string_view EXTENSION_SCHEMES[] = {"chrome-extension", "moz-extension",
                                                  "safari-web-extension", "extension"};

bool is_extension(std::string_view origin) {
  const std::string_view scheme = before(origin, "://");
  const std::string_view id = after(origin, "://");
  const auto is_id_character = [](unsigned char c) { return std::isalnum(c) != 0 || c == '-'; };
  return std::ranges::count(EXTENSION_SCHEMES, scheme) > 0 && !id.empty() &&
         std::ranges::all_of(id, is_id_character);
}

// In lower case, without the trailing dot of a full name; an IPv6 address without its brackets.
std::string plain_name(std::string_view name) {
  if (name.ends_with('.')) name.remove_suffix(1);
  return to_lower(name);
}

// The names that Chromium trusts on plain http, and to which alone it says which site asked.
bool is_loopback_name(const std::string& plain) {
  return plain == "localhost" || plain == "::1" || is_loopback_address(plain);
}

bool is_this_machine(std::string_view name, const Endpoint& local) {
  const std::string plain = plain_name(name);
  return is_loopback_name(plain) || plain == local.address ||
         std::ranges::count(own_addresses(), plain) > 0 || plain == to_lower(host_name());
}

// The name in a Host header, whose port is the client's business.
std::string_view name_in(std::string_view host) {
  return host.starts_with('[') ? before(host.substr(1), "]") : before(host, ":");
}

// "http://", a name that the Host rule admits, ":" and the server's port, and nothing more: the
// origin of a page that this server gave.
bool is_own(std::string_view origin, const Endpoint& local) {
  constexpr std::string_view SCHEME = "http://";
  const std::string port = fmt::format(":{}", local.port);
  if (!origin.starts_with(SCHEME) || !origin.ends_with(port)) return false;
  std::string_view name = origin.substr(SCHEME.size(), origin.size() - SCHEME.size() - port.size());
  if (name.starts_with('[') && name.ends_with(']')) {
    name = name.substr(1, name.size() - 2);
    if (name.find(':') == std::string_view::npos) return false;  // only IPv6 goes in brackets
  } else if (name.find_first_of(":[]") != std::string_view::npos) {
    return false;
  }
  return !name.empty() && is_this_machine(name, local);
}

// The origin of the page that a Referer names: its scheme and authority. Browsers send no
// credentials in it.
std::string_view origin_in(std::string_view referer) {
  const size_t scheme_end = referer.find("://");
  if (scheme_end == std::string_view::npos) return referer;
  return referer.substr(0, referer.find_first_of("/?#", scheme_end + 3));
}

// Programs and older browsers send no Sec-Fetch-Site; a typed address or a bookmark sends "none".
bool from_other_site(const Headers& headers) {
  const std::string site = to_lower(trim(header_value(headers, "Sec-Fetch-Site")));
  return site == "cross-site" || site == "same-site";
}

}  // namespace

bool OriginRule::trusts(std::string_view origin, const Endpoint& local) const {
  const auto is_site = [&](const std::string& site) { return origin == "https://" + site; };
  return is_own(origin, local) || std::ranges::any_of(sites, is_site) ||
         (extensions && is_extension(origin));
}

std::optional<std::string> OriginRule::admit(std::string_view path, const Headers& headers,
                                             const Endpoint& local) const {
  const std::string* host = find_header(headers, "Host");
  if (host && !is_this_machine(name_in(*host), local)) return std::nullopt;
  if (const std::string* origin = find_header(headers, "Origin")) {
    if (!trusts(*origin, local)) return std::nullopt;
    return *origin;
  }

  const auto starts = [&](const std::string& start) { return path.starts_with(start); };
  if (!std::ranges::any_of(guarded, starts) || std::ranges::count(unguarded, path) > 0) return "";
  const std::string* referer = find_header(headers, "Referer");
  if (from_other_site(headers) || (referer && !trusts(origin_in(*referer), local)))
    return std::nullopt;
  // By any other name the browser says nothing of the site that asked: only the server's own
  // pages by that name, which name themselves in the Referer, may act. Peers are programs.
  const bool by_other_name = host && !is_loopback_name(plain_name(name_in(*host)));
  const bool from_own_page =
      referer && to_lower(origin_in(*referer)) == "http://" + to_lower(*host);
  if (by_other_name && !from_own_page && std::ranges::count(peers, path) == 0) return std::nullopt;
  return "";
}

void add_cors_headers(Headers& headers, const std::string& origin) {
  if (!origin.empty()) headers.emplace_back("Access-Control-Allow-Origin", origin);
  headers.emplace_back("Vary", "Origin");
}

}  // namespace tesmar
