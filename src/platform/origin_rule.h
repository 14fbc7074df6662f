// Which web pages may call a server of this PC.
//
// Any page in the user's browser can send a plain POST to a port of this PC without asking first,
// and read the reply wherever CORS lets it. A server with a rule therefore answers only
//  - requests without an Origin header, which programs send: the desktop shell, a peer, curl;
//  - its own pages: "http://", a name that the Host rule below admits (an IPv6 address in
//    brackets), ":" and the server's port, and nothing more;
//  - the "https://" pages of `sites`, and with `extensions` those of browser extensions, whose
//    origins are their scheme and id alone, such as chrome-extension://abcdefghijklmnop;
// and refuses every other origin, "null" included. A browser sends no Origin for an <img>, a link
// or a form's GET either. On `guarded` paths such a request is refused when its Sec-Fetch-Site
// names another site, or its Referer a page of an origin that is not trusted. Chromium sends
// Sec-Fetch-Site only to names that it trusts, localhost and loopback addresses: by any other name,
// such as the host name, a guarded path answers only a Referer of the server's own page by that
// very name, except on `peers` paths, which other machines call as programs. A server with a rule
// also refuses a request whose Host names neither localhost, a loopback address, an address of
// this machine nor its host name, Origin or not: a page that has its own name rebound to 127.0.0.1
// is its own origin in the browser.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/socket.h"

namespace tesmar {

struct OriginRule {
  std::vector<std::string> sites;  // host names
  bool extensions = false;
  // Beginnings of the paths that act, and whole paths among them that other sites may embed.
  std::vector<std::string> guarded;
  std::vector<std::string> unguarded;
  // Whole paths among them that other machines call, by whatever name reaches them.
  std::vector<std::string> peers;

  // The origin that the request names, "" for none; nothing when it is to be refused. `path` is
  // the target as sent, without the query.
  std::optional<std::string> admit(std::string_view path, const Headers& headers,
                                   const Endpoint& local) const;

 private:
  // Whether a page of that origin may call: the server's own, one of `sites`, an extension.
  bool trusts(std::string_view origin, const Endpoint& local) const;
};

// What a reply that such pages may read carries: the origin that asked, unless it was a program.
void add_cors_headers(Headers& headers, const std::string& origin);

}  // namespace tesmar
