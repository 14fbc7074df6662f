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

// The name that a Host header gives, without its port.
std::string name_in(std::string_view host) {
  std::string_view name = host.starts_with('[') ? before(host.substr(1), "]") : before(host, ":");
  if (name.ends_with('.')) name.remove_suffix(1);
  return to_lower(name);
}

bool names_this_machine(std::string_view host, const Endpoint& local) {
  const std::string name = name_in(host);
  if (name == "localhost" || name == "::1" || name == local.address || is_loopback_address(name)) {
    return true;
  }
  return std::ranges::count(own_addresses(), name) > 0 || name == to_lower(host_name());
}

}  // namespace

std::optional<std::string> OriginRule::admit(const Headers& headers, const Endpoint& local) const {
  const std::string* host = find_header(headers, "Host");
  if (host && !names_this_machine(*host, local)) return std::nullopt;
  const std::string* origin = find_header(headers, "Origin");
  if (!origin) return "";

  const auto is_own = [&](std::string_view name) {
    return *origin == fmt::format("http://{}:{}", name, local.port);
  };
  const auto is_site = [&](const std::string& site) { return *origin == "https://" + site; };
  const bool trusted = is_own("127.0.0.1") || is_own("localhost") || is_own(local.address) ||
                       std::ranges::any_of(sites, is_site) || (extensions && is_extension(*origin));
  if (!trusted) return std::nullopt;
  return *origin;
}

void add_cors_headers(Headers& headers, const std::string& origin) {
  if (!origin.empty()) headers.emplace_back("Access-Control-Allow-Origin", origin);
  headers.emplace_back("Vary", "Origin");
}

}  // namespace tesmar
