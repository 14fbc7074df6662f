// Requests to the video service. Redirects are followed by hand, because every hop must pass the
// allow-list before it is sent anything, a cookie above all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fetch/settings.h"
#include "platform/http_client.h"

namespace tesmar::fetch {

using Domains = std::vector<std::string>;

// Whether this is an https address without a user or an unusual port, on one of the domains or
// below it.
bool allowed(const Settings& settings, const std::string& url, const Domains& domains);

// What a browser on the service's site would send.
Headers page_headers(std::string user_agent);

// One GET, of an address that the caller has checked. A redirect gives its target; any other reply
// goes to the call's `on_head` and `on_data`.
std::optional<std::string> get_or_redirect(HttpCall call);

// Returns the address that answered. Throws Fail for a hop that is refused, and whatever
// http_request throws.
std::string follow_get(const Settings& settings, HttpCall call, const Domains& domains);

}  // namespace tesmar::fetch
