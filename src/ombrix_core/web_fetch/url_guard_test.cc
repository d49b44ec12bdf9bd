#include "ombrix_core/web_fetch/url_guard.h"

#include <gtest/gtest.h>

namespace ombrix_core::web_fetch {
namespace {

bool public_address(std::string_view text) {
  const std::optional<IpAddress> address = parse_ip(text);
  EXPECT_TRUE(address) << text;
  return address && is_public_ip(*address);
}

TEST(UrlGuardTest, PublicAddressTable) {
  const std::pair<std::string_view, bool> cases[] = {
      {"5.6.7.8", true},           {"10.0.0.5", false},          {"127.0.0.1", false},
      {"0.1.2.3", false},          {"100.63.255.255", true},     {"100.64.0.0", false},
      {"100.64.0.1", false},       {"100.128.0.0", true},        {"169.254.1.1", false},
      {"172.15.255.255", true},    {"172.16.0.0", false},        {"172.31.255.255", false},
      {"172.32.0.0", true},        {"192.0.0.8", false},         {"192.0.1.1", true},
      {"192.0.2.8", false},        {"192.88.98.1", true},        {"192.88.99.1", false},
      {"192.168.1.20", false},     {"198.17.255.255", true},     {"198.19.0.1", false},
      {"198.20.0.1", true},        {"198.51.100.7", false},      {"203.0.113.7", false},
      {"223.255.255.255", true},   {"224.0.0.1", false},         {"239.255.255.250", false},
      {"240.0.0.1", false},        {"255.255.255.255", false},   {"::1", false},
      {"::", false},               {"::ffff:5.6.7.8", false},    {"fc00::1", false},
      {"fe80::1", false},          {"ff02::1", false},           {"2a00:1::1", true},
      {"64:ff9b::506:708", true},  {"64:ff9b::a00:1", false},    {"2001:db8::1", false},
      {"2001:1ff::1", false},      {"2002::1", false},           {"3fff:fff::1", false},
      {"2001:200::1", true},       {"3fff:1000::1", true},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(public_address(text), expected) << text;
}

TEST(UrlGuardTest, PrivateHostRefusesAllButCanonicalPublicHttpsUrls) {
  const std::pair<std::string_view, bool> cases[] = {
      {"https://example.com/page", false},
      {"  https://example.com/page \n", false},
      {"HTTPS://EXAMPLE.COM/", false},
      {"https://example.com:8443/x", false},
      {"https://example.com.", false},
      {"https://localhost.example.com/", false},
      {"https://5.6.7.8/", false},
      {"https://[2a00:1::1]/", false},
      {"https://[64:ff9b::506:708]/", false},
      {"https://xn--bcher-kva.example/", false},
      {"http://example.com/", true},
      {"https:example.com", true},
      {"https:///example.com", true},
      {"https://", true},
      {"https://user@example.com/", true},
      {"https://user:pw@example.com/", true},
      {"https://example.com@10.0.0.1/", true},
      {"https://0x7f.1/", true},
      {"https://127.1/", true},
      {"https://2130706433/", true},
      {"https://127.0.0.1/", true},
      {"https://010.0.0.1/", true},
      {"https://[::1]/", true},
      {"https://[2001:db8::1]/", true},
      {"https://[3fff::1]/", true},
      {"https://[64:ff9b::a00:1]/", true},
      {"https://[0:0:0:0:0:0:0:1]/", true},
      {"https://[2a00:0001::1]/", true},
      {"https://localhost/", true},
      {"https://localhost./", true},
      {"https://printer.local/", true},
      {"https://api.internal/", true},
      {"https://nas.home.arpa/", true},
      {"https://dev.localhost/", true},
      {"https://.../", true},
      {"https://exa%6Dple.com/", true},
      {"https://b\xC3\xBC" "cher.example/", true},
      {"https://xn--invalid-.example/", true},
      {"https://example.com:99999/", true},
      {"https://example.com:abc/", true},
      {"https://example.com\\path", true},
      {"https://exa mple.com/", true},
      {"not a url", true},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(is_private_host(url), expected) << url;
}

}  // namespace
}  // namespace ombrix_core::web_fetch
