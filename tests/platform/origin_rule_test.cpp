/*
 * Checks which requests a server on this machine admits, judging by their path and headers. The
 * call to admit returns nothing for a refusal, the Origin itself when a trusted one was sent, and
 * an empty string for a program that sends none. The tests take the headers in turn: Origin, Host,
 * Sec-Fetch-Site and finally Referer, which matters where a browser leaves the others out. The
 * lists of guarded, unguarded and peer paths decide how strictly a request without a trusted
 * Origin is treated.
 */
#include "platform/origin_rule.h"

#include "platform/system.h"
#include "support/basics.h"

namespace tesmar {
namespace {

const Endpoint LOCAL{"10.1.2.3", 8901};

TEST(OriginRule, TrustsProgramsItsOwnPagesItsSitesAndExtensions) {
  const OriginRule rule{.sites = {"compass.example"}, .extensions = true};
  const std::pair<std::string, bool> origins[] = {
      {"http://127.0.0.1:8901", true},
      {"http://localhost:8901", true},
      {"http://10.1.2.3:8901", true},
      {"http://" + host_name() + ":8901", true},
      {"http://" + own_addresses().back() + ":8901", true},
      {"http://[::1]:8901", true},
      {"http://127.0.0.2:8901", true},
      {"http://localhost.:8901", true},
      {"https://compass.example", true},
      {"chrome-extension://abcdefghijklmnopabcdefghijklmnop", true},
      {"moz-extension://0b7e4f3a-1c2d-4e5f-8a9b-0c1d2e3f4a5b", true},
      {"extension://abc", true},
      {"", false},
      {"null", false},
      {"http://127.0.0.1", false},
      {"http://127.0.0.1:8902", false},
      {"http://" + host_name() + ":8902", false},
      {"http://" + host_name() + ":8901/", false},
      {"http://" + host_name() + ".evil.example:8901", false},
      {"http://evil.example." + host_name() + ":8901", false},
      {"https://" + host_name() + ":8901", false},
      {"ws://localhost:8901", false},
      {"http://localhost:08901", false},
      {"http://localhost:8901:8901", false},
      {"http://localhost:8901 ", false},
      {"http://user@localhost:8901", false},
      {"http://[::1]", false},
      {"http://[::1]:8902", false},
      {"http://[::2]:8901", false},
      {"http://[::1:8901", false},
      {"http://::1:8901", false},
      {"http://[localhost]:8901", false},
      {"http://[127.0.0.1]:8901", false},
      {"http://127.1:8901", false},
      {"http://0.0.0.0:8901", false},
      {"http://:8901", false},
      {"https://localhost:8901", false},
      {"http://localhost:8901/", false},
      {"http://compass.example", false},
      {"https://compass.example:8443", false},
      {"https://a.compass.example", false},
      {"https://compass.example.evil.example", false},
      {"chrome-extension://", false},
      {"chrome-extension://abc/page", false},
      {"chrome-extension://abc.evil.example", false},
      {"file://", false},
  };
  for (const auto& [origin, trusted] : origins) {
    // An Origin header that is present but empty is refused, while a request without the header is
    // admitted further down. Code that treats the two alike would break one of these cases.
    const std::optional<std::string> admitted = rule.admit("/", {{"Origin", origin}}, LOCAL);
    EXPECT_EQ(admitted, trusted ? std::optional<std::string>(origin) : std::nullopt) << origin;
  }
  EXPECT_EQ(rule.admit("/", {}, LOCAL), "") << "a program";
  // A rule built with defaults has no sites and does not admit extensions; both must be switched
  // on.
  EXPECT_EQ(OriginRule().admit("/", {{"Origin", "chrome-extension://abc"}}, LOCAL), std::nullopt);
  EXPECT_EQ(OriginRule().admit("/", {{"Origin", "https://compass.example"}}, LOCAL), std::nullopt);
}

TEST(OriginRule, AHostMustNameThisMachine) {
  const std::pair<std::string, bool> hosts[] = {
      {"localhost:8901", true},
      {"LocalHost.", true},
      {"127.0.0.1", true},
      {"127.255.0.1:8901", true},
      {"[::1]:8901", true},
      {"10.1.2.3:8901", true},
      {host_name(), true},
      {own_addresses().back(), true},
      {"", false},
      {"evil.example", false},
      {"localhost.evil.example", false},
      {"127.0.0.1.evil.example", false},
      {"127.evil.example", false},
      {"127.1", false},
      {"0.0.0.0", false},
      {"[::2]", false},
  };
  for (const auto& [host, allowed] : hosts) {
    const std::optional<std::string> admitted = OriginRule().admit("/", {{"Host", host}}, LOCAL);
    EXPECT_EQ(admitted.has_value(), allowed) << host;
  }
  // A trusted Origin does not make up for a foreign Host.
  const Headers both{{"Host", "evil.example"}, {"Origin", "http://localhost:8901"}};
  EXPECT_EQ(OriginRule().admit("/", both, LOCAL), std::nullopt);
}

// An <img> or a link on another site sends no Origin, but the browser says where it comes from.
TEST(OriginRule, AnotherSiteReachesGuardedPathsOnlyAsATrustedPage) {
  // A guarded entry ending in a slash covers what lies below it, so /api/stats is guarded and
  // /apix is not. An unguarded entry exempts just its exact path: /api/video/stream/ with a final
  // slash stays guarded.
  const OriginRule rule{.sites = {"compass.example"},
                        .guarded = {"/api/", "/ingest"},
                        .unguarded = {"/api/video/stream"}};
  // A null site leaves the header out, as a program would. The value same-site is refused like
  // cross-site, since another port or subdomain is still a different origin, and the comparison
  // ignores letter case.
  const std::tuple<const char*, const char*, const char*, bool> cases[] = {
      // path, Sec-Fetch-Site, Origin, admitted
      {"/api/refex/pending", "cross-site", "", false},
      {"/api/refex/pending", "same-site", "", false},
      {"/api/refex/pending", "Cross-Site", "", false},
      {"/ingest", "cross-site", "", false},
      {"/api/video/stream/", "cross-site", "", false},
      {"/api/refex/pending", "same-origin", "", true},
      {"/api/refex/pending", "none", "", true},
      {"/api/refex/pending", nullptr, "", true},
      {"/ingest", "cross-site", "https://compass.example", true},
      {"/api/stats", "same-site", "http://localhost:8901", true},
      {"/api/stats", "cross-site", "https://evil.example", false},
      {"/api/video/stream", "cross-site", "", true},
      {"/", "cross-site", "", true},
      {"/files/products/1.jpg", "cross-site", "", true},
      {"/assets/a.css", "same-site", "", true},
      {"/apix", "cross-site", "", true},
  };
  for (const auto& [path, site, origin, admitted] : cases) {
    Headers headers;
    if (site) headers.emplace_back("Sec-Fetch-Site", site);
    // An empty origin must leave the header out altogether, because an empty Origin header is
    // itself refused.
    if (*origin) headers.emplace_back("Origin", origin);
    EXPECT_EQ(rule.admit(path, headers, LOCAL).has_value(), admitted)
        << path << " " << (site ? site : "-") << " " << origin;
  }
  EXPECT_TRUE(OriginRule().admit("/api/stats", {{"Sec-Fetch-Site", "cross-site"}}, LOCAL))
      << "no path is guarded unless the server says so";
}

// By a name that Chromium does not trust, such as the host name, it sends neither Sec-Fetch-Site
// nor, on a GET, an Origin: only the Referer tells the server's own pages from another site's.
TEST(OriginRule, ByAnotherNameAnActingPathAnswersOnlyItsOwnPages) {
  // The peers entry lets a path answer without a Referer even under the host name. It matches
  // exactly, so /api/group/push/file stays refused.
  const OriginRule rule{.sites = {"compass.example"},
                        .guarded = {"/api/", "/ingest"},
                        .unguarded = {"/api/video/stream"},
                        .peers = {"/api/group/push"}};
  const std::string name = host_name() + ":8901";
  const std::string own = "http://" + name;
  const std::tuple<std::string, const char*, std::string, std::string, bool> cases[] = {
      // Host, path, Referer, Origin, admitted
      {name, "/api/refex/pending", "", "", false},
      {name, "/ingest", "", "", false},
      {"10.1.2.3:8901", "/api/pool/list", "", "", false},
      {name, "/api/refex/pending", own + "/qc?x=1", "", true},
      {name, "/api/refex/pending", own + "/", "", true},
      {name, "/api/refex/pending", own, "", true},
      {"10.1.2.3:8901", "/api/pool/list", "http://10.1.2.3:8901/", "", true},
      {name, "/api/refex/pending", "http://10.1.2.3:8901/", "", false},
      {name, "/api/refex/pending", "http://127.0.0.1:8901/", "", false},
      {name, "/api/refex/pending", "https://compass.example/", "", false},
      {name, "/api/refex/pending", "http://" + host_name() + ":8902/", "", false},
      {name, "/api/refex/pending", own + ".evil.example/", "", false},
      {name, "/api/refex/pending", "https://" + name + "/", "", false},
      {name, "/api/check", "", own, true},
      {name, "/ingest", "", "https://compass.example", true},
      {name, "/api/group/push", "", "", true},
      {name, "/api/group/push/file", "", "", false},
      {name, "/api/video/stream", "", "", true},
      {name, "/files/products/1.jpg", "", "", true},
      {name, "/", "", "", true},
      {"127.0.0.1:8901", "/api/refex/pending", "", "", true},
      {"127.0.1.1:8901", "/api/refex/pending", "", "", true},
      {"localhost:8901", "/api/refex/pending", "", "", true},
      {"LocalHost.", "/api/refex/pending", "", "", true},
      {"[::1]:8901", "/api/refex/pending", "", "", true},
  };
  for (const auto& [host, path, referer, origin, admitted] : cases) {
    Headers headers{{"Host", host}};
    if (!referer.empty()) headers.emplace_back("Referer", referer);
    if (!origin.empty()) headers.emplace_back("Origin", origin);
    EXPECT_EQ(rule.admit(path, headers, LOCAL).has_value(), admitted)
        << host << " " << path << " " << referer << " " << origin;
  }
  EXPECT_EQ(rule.admit("/api/stats", {}, LOCAL), "") << "a program that sends no Host";
}

// An older browser sends no Sec-Fetch-Site, but still the page that asked, by any name.
TEST(OriginRule, AForeignRefererWithoutATrustedOriginReachesNoGuardedPath) {
  // Uses the fullest rule, with sites, extensions and a peer path, so that a Referer can be tried
  // against each way of being trusted.
  const OriginRule rule{.sites = {"compass.example"},
                        .extensions = true,
                        .guarded = {"/api/", "/ingest"},
                        .unguarded = {"/api/video/stream"},
                        .peers = {"/api/group/push"}};
  const std::tuple<const char*, std::string, const char*, bool> cases[] = {
      // path, Referer, Origin, admitted
      {"/api/stats", "http://evil.example/", "", false},
      {"/api/stats", "https://evil.example/page?x=http://127.0.0.1:8901", "", false},
      {"/ingest", "http://127.0.0.2:8000/", "", false},
      {"/api/stats", "http://127.0.0.1:8902/", "", false},
      {"/api/stats", "http://127.0.0.1:8901.evil.example/", "", false},
      {"/api/stats", "garbage", "", false},
      {"/api/group/push", "http://evil.example/", "", false},
      {"/api/stats", "http://127.0.0.1:8901/qc", "", true},
      {"/api/stats", "http://localhost:8901/", "", true},
      {"/api/stats", "http://" + host_name() + ":8901/", "", true},
      {"/ingest", "https://compass.example/page", "", true},
      {"/api/stats", "chrome-extension://abcdefghijklmnop/popup.html", "", true},
      {"/api/stats", "http://evil.example/", "https://compass.example", true},
      {"/api/stats", "http://evil.example/", "https://evil.example", false},
      {"/api/video/stream", "http://evil.example/", "", true},
      {"/files/products/1.jpg", "http://evil.example/", "", true},
      {"/", "http://evil.example/", "", true},
  };
  for (const auto& [path, referer, origin, admitted] : cases) {
    Headers headers{{"Host", "127.0.0.1:8901"}, {"Referer", referer}};
    if (*origin) headers.emplace_back("Origin", origin);
    EXPECT_EQ(rule.admit(path, headers, LOCAL).has_value(), admitted)
        << path << " " << referer << " " << origin;
  }
}

}  // namespace
}  // namespace tesmar
