#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace ombrix_core::web_fetch {

// Octets in network order.
using Ipv4Address = std::array<uint8_t, 4>;
using Ipv6Address = std::array<uint8_t, 16>;
using IpAddress = std::variant<Ipv4Address, Ipv6Address>;

// A dotted-decimal IPv4 or textual IPv6 address (no brackets, no zone).
std::optional<IpAddress> parse_ip(std::string_view text);

// Whether the address may be contacted by the web tools: public unicast only.
bool is_public_ip(const IpAddress& address);

// True when the URL must not be fetched: anything but an https URL whose host
// is written exactly as the URL standard writes it and is public. Hosts in
// any other spelling (credentials, shortened or octal IPv4, percent escapes,
// Unicode names, non-canonical IPv6) are refused rather than rewritten, so the
// answer never depends on how a parser would normalise them.
bool is_private_host(std::string_view url);

}  // namespace ombrix_core::web_fetch
