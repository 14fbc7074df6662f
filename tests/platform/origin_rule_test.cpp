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
    const std::optional<std::string> admitted = rule.admit("/", {{"Origin", origin}}, LOCAL);
    EXPECT_EQ(admitted, trusted ? std::optional<std::string>(origin) : std::nullopt) << origin;
  }
  EXPECT_EQ(rule.admit("/", {}, LOCAL), "") << "a program";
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
  const Headers both{{"Host", "evil.example"}, {"Origin", "http://localhost:8901"}};
  EXPECT_EQ(OriginRule().admit("/", both, LOCAL), std::nullopt);
}

// An <img> or a link on another site sends no Origin, but the browser says where it comes from.
TEST(OriginRule, AnotherSiteReachesGuardedPathsOnlyAsATrustedPage) {
  const OriginRule rule{.sites = {"compass.example"},
                        .guarded = {"/api/", "/ingest"},
                        .unguarded = {"/api/video/stream"}};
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
    if (*origin) headers.emplace_back("Origin", origin);
    EXPECT_EQ(rule.admit(path, headers, LOCAL).has_value(), admitted)
        << path << " " << (site ? site : "-") << " " << origin;
  }
  EXPECT_TRUE(OriginRule().admit("/api/stats", {{"Sec-Fetch-Site", "cross-site"}}, LOCAL))
      << "no path is guarded unless the server says so";
}

}  // namespace
}  // namespace tesmar
