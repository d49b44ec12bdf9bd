#include "ombrix_core/web_fetch/url_guard.h"

#include <arpa/inet.h>
#include <idn2.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

#include "ombrix_redact/unicode.h"

namespace ombrix_core::web_fetch {
namespace {

constexpr std::string_view kScheme = "https://";

bool in_prefix(const Ipv4Address& a, uint8_t b0, uint8_t b1, uint8_t b2, int bits) {
  const uint32_t value = uint32_t{a[0]} << 24 | uint32_t{a[1]} << 16 | uint32_t{a[2]} << 8 | a[3];
  const uint32_t network = uint32_t{b0} << 24 | uint32_t{b1} << 16 | uint32_t{b2} << 8;
  const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
  return (value & mask) == (network & mask);
}

bool is_public_ipv4(const Ipv4Address& a) {
  struct Range {
    uint8_t b0, b1, b2;
    int bits;
  };
  static constexpr Range kRefused[] = {
      {0, 0, 0, 8},       {10, 0, 0, 8},       {100, 64, 0, 10},    {127, 0, 0, 8},    {169, 254, 0, 16},
      {172, 16, 0, 12},   {192, 0, 0, 24},     {192, 0, 2, 24},     {192, 88, 99, 24}, {192, 168, 0, 16},
      {198, 18, 0, 15},   {198, 51, 100, 24},  {203, 0, 113, 24},   {224, 0, 0, 3},
  };
  return std::none_of(std::begin(kRefused), std::end(kRefused),
                      [&](const Range& r) { return in_prefix(a, r.b0, r.b1, r.b2, r.bits); });
}

uint16_t segment(const Ipv6Address& a, size_t i) { return static_cast<uint16_t>(a[2 * i] << 8 | a[2 * i + 1]); }

bool is_public_ipv6(const Ipv6Address& a) {
  const bool nat64 = segment(a, 0) == 0x0064 && segment(a, 1) == 0xff9b &&
                     std::all_of(a.begin() + 4, a.begin() + 12, [](uint8_t b) { return b == 0; });
  if (nat64) return is_public_ipv4({a[12], a[13], a[14], a[15]});
  const uint16_t s0 = segment(a, 0), s1 = segment(a, 1);
  if (s0 < 0x2000 || s0 > 0x3fff) return false;
  if (s0 == 0x2002) return false;
  if (s0 == 0x2001 && (s1 < 0x0200 || s1 == 0x0db8)) return false;
  if (s0 == 0x3fff && s1 <= 0x0fff) return false;
  return true;
}

// The URL standard's serialisation of an IPv6 address: lower-case hex groups
// without leading zeros, the first longest run of two or more zero groups as "::".
std::string serialise_ipv6(const Ipv6Address& a) {
  size_t best_start = 8, best_length = 1;
  for (size_t i = 0; i < 8;) {
    if (segment(a, i) != 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < 8 && segment(a, j) == 0) ++j;
    if (j - i > best_length) best_start = i, best_length = j - i;
    i = j;
  }
  std::string out;
  char hex[8];
  for (size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    const auto end = std::to_chars(hex, hex + sizeof hex, segment(a, i), 16).ptr;
    out.append(hex, end);
    if (i != 7) out += ':';
  }
  return out;
}

// Characters the URL standard forbids in a domain.
bool is_forbidden_domain_character(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x20 || u >= 0x7f || std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos;
}

std::vector<std::string_view> labels_of(std::string_view domain) {
  std::vector<std::string_view> labels;
  size_t start = 0;
  while (true) {
    const size_t dot = domain.find('.', start);
    labels.push_back(domain.substr(start, dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return labels;
}

bool all_of_chars(std::string_view text, bool (*pred)(char)) { return std::all_of(text.begin(), text.end(), pred); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }

// The standard reads a domain whose last label is a number as an IPv4 address.
bool ends_in_number(std::string_view domain) {
  std::vector<std::string_view> labels = labels_of(domain);
  if (labels.back().empty() && labels.size() > 1) labels.pop_back();
  const std::string_view last = labels.back();
  if (last.empty()) return false;
  if (all_of_chars(last, is_digit)) return true;
  return last.starts_with("0x") && all_of_chars(last.substr(2), is_hex);
}

// Four decimal parts of 0 to 255 without leading zeros: the only IPv4 spelling
// the standard leaves as written.
std::optional<Ipv4Address> canonical_ipv4(std::string_view text) {
  const std::vector<std::string_view> parts = labels_of(text);
  if (parts.size() != 4) return std::nullopt;
  Ipv4Address address{};
  for (size_t i = 0; i < 4; ++i) {
    const std::string_view part = parts[i];
    if (part.empty() || part.size() > 3 || !all_of_chars(part, is_digit)) return std::nullopt;
    if (part.size() > 1 && part[0] == '0') return std::nullopt;
    const int value = std::atoi(std::string(part).c_str());
    if (value > 255) return std::nullopt;
    address[i] = static_cast<uint8_t>(value);
  }
  return address;
}

// A punycode label survives the standard's processing unchanged only when it
// decodes and encodes back to itself under IDNA rules.
bool is_canonical_punycode(std::string_view label) {
  const std::string ascii(label);
  char* unicode = nullptr;
  if (idn2_to_unicode_8z8z(ascii.c_str(), &unicode, 0) != IDN2_OK) return false;
  char* back = nullptr;
  const int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(unicode), reinterpret_cast<uint8_t**>(&back),
                                IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  const bool same = rc == IDN2_OK && ascii == back;
  idn2_free(unicode);
  idn2_free(back);
  return same;
}

bool is_private_name(std::string_view domain) {
  while (domain.ends_with('.')) domain.remove_suffix(1);
  if (domain.empty() || domain == "localhost") return true;
  for (const std::string_view suffix : {".localhost", ".local", ".internal", ".home.arpa"}) {
    if (domain.ends_with(suffix)) return true;
  }
  return false;
}

// Whether the port, up to the end of the authority, is one the standard accepts.
bool valid_port(std::string_view rest) {
  const std::string_view port = rest.substr(0, rest.find_first_of("/?#\\"));
  if (!all_of_chars(port, is_digit)) return false;
  return port.size() <= 5 && (port.empty() || std::atoi(std::string(port).c_str()) <= 65535);
}

bool is_authority_end(std::string_view rest) { return rest.empty() || std::string_view(":/?#").find(rest[0]) != std::string_view::npos; }

}  // namespace

std::optional<IpAddress> parse_ip(std::string_view text) {
  const std::string owned(text);
  Ipv4Address v4;
  if (inet_pton(AF_INET, owned.c_str(), v4.data()) == 1) return v4;
  Ipv6Address v6;
  if (inet_pton(AF_INET6, owned.c_str(), v6.data()) == 1) return v6;
  return std::nullopt;
}

bool is_public_ip(const IpAddress& address) {
  if (const auto* v4 = std::get_if<Ipv4Address>(&address)) return is_public_ipv4(*v4);
  return is_public_ipv6(std::get<Ipv6Address>(address));
}

bool is_private_host(std::string_view url) {
  const std::string lowered = ombrix_redact::unicode::lower(ombrix_redact::unicode::trim_white_space(url));
  std::string_view rest(lowered);
  if (!rest.starts_with(kScheme)) return true;
  rest.remove_prefix(kScheme.size());

  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return true;
    const std::string_view literal = rest.substr(1, close - 1);
    rest.remove_prefix(close + 1);
    if (!is_authority_end(rest) || (rest.starts_with(':') && !valid_port(rest.substr(1)))) return true;
    Ipv6Address v6;
    if (inet_pton(AF_INET6, std::string(literal).c_str(), v6.data()) != 1) return true;
    if (serialise_ipv6(v6) != literal) return true;
    return !is_public_ip(v6);
  }

  const size_t end = rest.find_first_of(":/?#\\");
  const std::string_view host = rest.substr(0, end);
  rest.remove_prefix(host.size());
  if (host.empty() || !is_authority_end(rest)) return true;
  if (rest.starts_with(':') && !valid_port(rest.substr(1))) return true;
  if (std::any_of(host.begin(), host.end(), is_forbidden_domain_character)) return true;
  if (ends_in_number(host)) {
    const std::optional<Ipv4Address> v4 = canonical_ipv4(host);
    return !v4 || !is_public_ip(*v4);
  }
  for (const std::string_view label : labels_of(host)) {
    if (label.starts_with("xn--") && !is_canonical_punycode(label)) return true;
  }
  return is_private_name(host);
}

}  // namespace ombrix_core::web_fetch
