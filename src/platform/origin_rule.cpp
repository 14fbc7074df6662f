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

// A name in any letter case, perhaps with the trailing dot of a full name; an IPv6 address without
// its brackets.
bool is_this_machine(std::string_view name, const Endpoint& local) {
  if (name.ends_with('.')) name.remove_suffix(1);
  const std::string lower = to_lower(name);
  if (lower == "localhost" || lower == "::1" || lower == local.address ||
      is_loopback_address(lower)) {
    return true;
  }
  return std::ranges::count(own_addresses(), lower) > 0 || lower == to_lower(host_name());
}

// A Host header, whose port is the client's business.
bool names_this_machine(std::string_view host, const Endpoint& local) {
  return is_this_machine(host.starts_with('[') ? before(host.substr(1), "]") : before(host, ":"),
                         local);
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

// Programs and older browsers send no Sec-Fetch-Site; a typed address or a bookmark sends "none".
bool from_other_site(const Headers& headers) {
  const std::string site = to_lower(trim(header_value(headers, "Sec-Fetch-Site")));
  return site == "cross-site" || site == "same-site";
}

}  // namespace

std::optional<std::string> OriginRule::admit(std::string_view path, const Headers& headers,
                                             const Endpoint& local) const {
  const std::string* host = find_header(headers, "Host");
  if (host && !names_this_machine(*host, local)) return std::nullopt;
  const std::string* origin = find_header(headers, "Origin");
  if (!origin) {
    const auto starts = [&](const std::string& start) { return path.starts_with(start); };
    const bool is_guarded =
        std::ranges::any_of(guarded, starts) && std::ranges::count(unguarded, path) == 0;
    if (is_guarded && from_other_site(headers)) return std::nullopt;
    return "";
  }

  const auto is_site = [&](const std::string& site) { return *origin == "https://" + site; };
  const bool trusted = is_own(*origin, local) || std::ranges::any_of(sites, is_site) ||
                       (extensions && is_extension(*origin));
  if (!trusted) return std::nullopt;
  return *origin;
}

void add_cors_headers(Headers& headers, const std::string& origin) {
  if (!origin.empty()) headers.emplace_back("Access-Control-Allow-Origin", origin);
  headers.emplace_back("Vary", "Origin");
}

}  // namespace tesmar
