#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_core/llm/transport/curl_client.h"
#include "ombrix_core/llm/transport/dispatch_guard.h"
#include "ombrix_core/llm/transport/http_transport.h"

namespace ombrix_core::llm::transport {

// Told "request_dispatch", "headers_received" and "body_done" of each whole
// request, with the instant the request was dispatched.
using StageObserver =
    std::shared_ptr<const std::function<void(std::string_view stage, ombrix_base::MonotonicClock::Duration dispatched)>>;

// The one HTTPS transport of the model layer. Cheap to copy; copies share
// their clients and connection pools. Status codes outside 2xx are answers,
// not errors: the caller maps them.
class ClientTransport final : public HttpTransport, public StreamingTransport {
 public:
  // The process-wide transport of the web reads, dictation clean-up and the
  // dream driver; built once, and a failed build is answered on every call.
  static std::expected<ClientTransport, TransportError> shared();
  // A transport with clients of its own.
  static std::expected<ClientTransport, TransportError> create(const TransportOptions& options = {});
  // The form-decision service's transport: follows no redirect and never
  // lets the library retry a request.
  static std::expected<ClientTransport, TransportError> decisions(const TransportOptions& options = {});

  ClientTransport with_dispatch_guard(DispatchGuard guard) const;
  ClientTransport with_stage_observer(StageObserver observer) const;

  // The client a request goes through, or why it may not go at all.
  std::expected<std::shared_ptr<const CurlClient>, TransportError> client_for(const HttpRequest& request) const;

  std::expected<HttpResponse, TransportError> send(const HttpRequest& request,
                                                   std::stop_token cancel = {}) const override;
  std::expected<StreamOutcome, TransportError> send_streaming(const HttpRequest& request, const ChunkHandler& on_chunk,
                                                              std::stop_token cancel = {}) const override;

 private:
  struct Clients {
    std::shared_ptr<const CurlClient> own;
    std::shared_ptr<const CurlClient> no_redirect;
    std::shared_ptr<const CurlClient> public_web;
  };

  explicit ClientTransport(std::shared_ptr<const Clients> clients) : clients_(std::move(clients)) {}
  static std::expected<ClientTransport, TransportError> build(ClientSettings own, bool own_follows_redirects,
                                                              const TransportOptions& options);

  // Every hop of one request, redirects followed by our own rule; the final
  // response goes to `sink`.
  std::expected<HopHead, TransportError> exchange(const HttpRequest& request, const CurlClient& client,
                                                  ResponseSink& sink,
                                                  std::optional<std::chrono::milliseconds> timeout,
                                                  std::stop_token cancel) const;

  std::shared_ptr<const Clients> clients_;
  bool own_follows_redirects_ = true;
  DispatchGuard dispatch_guard_;
  StageObserver stage_observer_;
};

}  // namespace ombrix_core::llm::transport
