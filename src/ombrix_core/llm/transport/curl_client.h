#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_core/llm/transport/http_request.h"
#include "ombrix_core/llm/transport/public_web_dns.h"
#include "ombrix_core/llm/transport/transport_error.h"

namespace ombrix_core::llm::transport {

// What the tests may change about every client a transport builds; the
// defaults are production's. Given only when the transport is built.
struct TransportOptions {
  std::shared_ptr<const ombrix_base::MonotonicClock> clock = ombrix_base::MonotonicClock::steady();
  // A PEM certificate authority trusted besides the system's roots.
  std::string extra_ca_pem;
  // Replaces the system's lookup for every client; null keeps it.
  std::shared_ptr<const public_web_dns::Resolver> resolver;
  // Which addresses the public-web client may reach.
  public_web_dns::AddressPolicy public_web_admits = web_fetch::is_public_ip;
};

// How one of the transport's HTTP clients behaves.
struct ClientSettings {
  bool http2 = false;
  // Opens a new connection for every request and keeps none, so the library
  // can never replay a request on a reused connection that turned out dead.
  bool fresh_connection = false;
  // Resolves through the public-web resolver, pins what it admits, re-checks
  // the address actually connected, and ignores proxies.
  bool public_web = false;
};

// Receives the final response of an exchange.
class ResponseSink {
 public:
  virtual ~ResponseSink() = default;
  // The head is in; an error ends the exchange before the body is read.
  virtual std::optional<TransportError> on_head(uint16_t status, std::optional<uint64_t> content_length) = 0;
  // One piece of the body: an error ends the exchange, false ends it quietly.
  virtual std::expected<bool, TransportError> on_body(std::string_view chunk) = 0;
};

// The head of one hop's response.
struct HopHead {
  uint16_t status = 0;
  std::optional<uint64_t> retry_after_secs;
  // Set when the hop was a redirect to follow; its body was discarded.
  std::optional<std::string> location;
};

struct HopRequest {
  HttpMethod method = HttpMethod::Get;
  const std::string* url = nullptr;
  const std::vector<std::pair<std::string, std::string>>* headers = nullptr;
  const std::string* body = nullptr;  // POST only; null sends an empty body
  bool follow_redirects = false;
  std::optional<ombrix_base::MonotonicClock::Duration> deadline;
};

// One HTTP client over libcurl: its settings, and a pool of idle handles that
// keep their connections for the next request.
class CurlClient {
 public:
  static std::expected<std::shared_ptr<CurlClient>, TransportError> build(ClientSettings settings,
                                                                          const TransportOptions& options);
  ~CurlClient();
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  // Carries one request to its response head and, unless it is a redirect to
  // follow, its body into `sink`. Blocks; wakes at once when `cancel` is
  // requested, and stops at `deadline` on the transport's clock.
  std::expected<HopHead, TransportError> perform(const HopRequest& request, ResponseSink& sink,
                                                 std::stop_token cancel) const;

  const ombrix_base::MonotonicClock& clock() const { return *options_.clock; }

 private:
  struct Lane;
  struct Hop;

  CurlClient(ClientSettings settings, TransportOptions options, void* extra_ca);

  std::unique_ptr<Lane> acquire() const;
  void release(std::unique_ptr<Lane> lane) const;
  // The CURLOPT_RESOLVE line that pins the request's host to the addresses it
  // may use, or nothing when the library's own lookup serves.
  std::expected<std::optional<std::string>, TransportError> pinned_addresses(const std::string& url) const;

  ClientSettings settings_;
  TransportOptions options_;
  std::shared_ptr<const public_web_dns::PublicWebResolver> public_resolver_;
  void* extra_ca_;  // X509*, owned
  mutable std::mutex idle_mutex_;
  mutable std::vector<std::unique_ptr<Lane>> idle_;
};

}  // namespace ombrix_core::llm::transport
