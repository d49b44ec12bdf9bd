#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ombrix_core/web_fetch/url_guard.h"

namespace ombrix_core::llm::transport::public_web_dns {

using web_fetch::IpAddress;

// The lookup itself failed; the text is the system's.
struct LookupFailed {
  std::string text;
};
// Every address the name has is one the web tools never reach.
struct NotPublic {
  static constexpr std::string_view kText = "web DNS destination is not public";
};
using ResolveError = std::variant<LookupFailed, NotPublic>;

// Turns a host name into addresses, in the order they should be tried.
class Resolver {
 public:
  virtual ~Resolver() = default;
  virtual std::expected<std::vector<IpAddress>, ResolveError> resolve(std::string_view host) const = 0;
};

// The operating system's lookup.
class SystemResolver final : public Resolver {
 public:
  std::expected<std::vector<IpAddress>, ResolveError> resolve(std::string_view host) const override;
};

// Which resolved addresses the public-web client may connect to.
using AddressPolicy = std::function<bool(const IpAddress&)>;

// Keeps only the addresses the policy admits (public ones, unless a test
// widens it), in the lookup's order; none left is NotPublic. A failed lookup
// comes back as it is.
class PublicWebResolver final : public Resolver {
 public:
  explicit PublicWebResolver(std::shared_ptr<const Resolver> inner, AddressPolicy admits = web_fetch::is_public_ip)
      : inner_(std::move(inner)), admits_(std::move(admits)) {}

  std::expected<std::vector<IpAddress>, ResolveError> resolve(std::string_view host) const override;
  bool admits(const IpAddress& address) const { return admits_(address); }

 private:
  std::shared_ptr<const Resolver> inner_;
  AddressPolicy admits_;
};

}  // namespace ombrix_core::llm::transport::public_web_dns
