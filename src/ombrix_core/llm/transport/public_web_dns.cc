#include "ombrix_core/llm/transport/public_web_dns.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace ombrix_core::llm::transport::public_web_dns {

std::expected<std::vector<IpAddress>, ResolveError> SystemResolver::resolve(std::string_view host) const {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string name(host);
  if (const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &found); rc != 0) {
    return std::unexpected(LookupFailed{gai_strerror(rc)});
  }
  std::vector<IpAddress> addresses;
  for (const addrinfo* at = found; at; at = at->ai_next) {
    if (at->ai_family == AF_INET) {
      web_fetch::Ipv4Address v4;
      std::memcpy(v4.data(), &reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr, 4);
      addresses.emplace_back(v4);
    } else if (at->ai_family == AF_INET6) {
      web_fetch::Ipv6Address v6;
      std::memcpy(v6.data(), &reinterpret_cast<const sockaddr_in6*>(at->ai_addr)->sin6_addr, 16);
      addresses.emplace_back(v6);
    }
  }
  freeaddrinfo(found);
  return addresses;
}

std::expected<std::vector<IpAddress>, ResolveError> PublicWebResolver::resolve(std::string_view host) const {
  std::expected<std::vector<IpAddress>, ResolveError> resolved = inner_->resolve(host);
  if (!resolved) return resolved;
  std::erase_if(*resolved, [&](const IpAddress& address) { return !admits_(address); });
  if (resolved->empty()) return std::unexpected(NotPublic{});
  return resolved;
}

}  // namespace ombrix_core::llm::transport::public_web_dns
