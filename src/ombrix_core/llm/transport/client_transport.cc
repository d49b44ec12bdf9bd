#include "ombrix_core/llm/transport/client_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>

#include "ombrix_core/llm/transport/request_headers.h"
#include "ombrix_core/llm/transport/stream_text.h"
#include "ombrix_core/web_fetch/url_guard.h"

namespace ombrix_core::llm::transport {
namespace {

using ombrix_base::MonotonicClock;

constexpr std::chrono::milliseconds kWholeResponseTimeout{300'000};
constexpr uint64_t kErrorBodyCap = 65'536;
// A request goes through at most this many URLs: four redirects.
constexpr size_t kMostUrls = 5;

ClientSettings shared_settings() { return {}; }
ClientSettings no_redirect_settings() { return {.http2 = true, .fresh_connection = true}; }
ClientSettings public_web_settings() { return {.public_web = true}; }
ClientSettings decisions_settings() { return {.fresh_connection = true}; }

// Collects a whole body, refusing one larger than the request allows.
class WholeBody final : public ResponseSink {
 public:
  explicit WholeBody(std::optional<uint64_t> limit) : limit_(limit) {}

  std::optional<TransportError> on_head(uint16_t, std::optional<uint64_t> content_length) override {
    if (limit_ && content_length && *content_length > *limit_) return TransportError::body_too_large(*limit_);
    return std::nullopt;
  }
  std::expected<bool, TransportError> on_body(std::string_view chunk) override {
    if (limit_ && chunk.size() > *limit_ - body_.size()) return std::unexpected(TransportError::body_too_large(*limit_));
    body_.append(chunk);
    return true;
  }
  std::string& body() { return body_; }

 private:
  std::optional<uint64_t> limit_;
  std::string body_;
};

// Hands a successful body to the reader piece by piece; collects a failed
// one up to the error-body cap.
class StreamedBody final : public ResponseSink {
 public:
  StreamedBody(const ChunkHandler& on_chunk, std::optional<uint64_t> limit)
      : on_chunk_(on_chunk), limit_(limit), error_body_(std::min(kErrorBodyCap, limit.value_or(kErrorBodyCap))) {}

  std::optional<TransportError> on_head(uint16_t status, std::optional<uint64_t> content_length) override {
    success_ = status >= 200 && status <= 299;
    if (success_) return std::nullopt;
    return error_body_.on_head(status, content_length);
  }
  std::expected<bool, TransportError> on_body(std::string_view chunk) override {
    if (!success_) return error_body_.on_body(chunk);
    const uint64_t total = received_ > std::numeric_limits<uint64_t>::max() - chunk.size()
                               ? std::numeric_limits<uint64_t>::max()
                               : received_ + chunk.size();
    if (limit_ && total > *limit_) return std::unexpected(TransportError::body_too_large(*limit_));
    received_ = total;
    return on_chunk_(chunk);
  }
  bool success() const { return success_; }
  std::string& error_body() { return error_body_.body(); }

 private:
  const ChunkHandler& on_chunk_;
  std::optional<uint64_t> limit_;
  WholeBody error_body_;
  uint64_t received_ = 0;
  bool success_ = false;
};

// The absolute form of a redirect's Location, read against the URL it came from.
std::optional<std::string> redirect_target(const std::string& from, const std::string& location) {
  CURLU* handle = curl_url();
  if (!handle) return std::nullopt;
  std::optional<std::string> target;
  char* text = nullptr;
  if (curl_url_set(handle, CURLUPART_URL, from.c_str(), 0) == CURLUE_OK &&
      curl_url_set(handle, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
      curl_url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK) {
    target = text;
  }
  curl_free(text);
  curl_url_cleanup(handle);
  return target;
}

// Host and port as the URL names them, for telling whether a redirect leaves the host.
std::string authority_of(const std::string& url) {
  CURLU* handle = curl_url();
  std::string authority;
  char* host = nullptr;
  char* port = nullptr;
  if (handle && curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    authority = std::string(host) + ":" + port;
  }
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(handle);
  return authority;
}

}  // namespace

std::expected<ClientTransport, TransportError> ClientTransport::build(ClientSettings own, bool own_follows_redirects,
                                                                      const TransportOptions& options) {
  auto clients = std::make_shared<Clients>();
  for (auto [slot, settings] : {std::pair{&clients->own, own}, std::pair{&clients->no_redirect, no_redirect_settings()},
                                std::pair{&clients->public_web, public_web_settings()}}) {
    std::expected<std::shared_ptr<CurlClient>, TransportError> client = CurlClient::build(settings, options);
    if (!client) return std::unexpected(std::move(client.error()));
    *slot = std::move(*client);
  }
  ClientTransport transport(std::move(clients));
  transport.own_follows_redirects_ = own_follows_redirects;
  return transport;
}

std::expected<ClientTransport, TransportError> ClientTransport::shared() {
  static const std::expected<ClientTransport, TransportError> kShared = build(shared_settings(), true, {});
  return kShared;
}

std::expected<ClientTransport, TransportError> ClientTransport::create(const TransportOptions& options) {
  return build(shared_settings(), true, options);
}

std::expected<ClientTransport, TransportError> ClientTransport::decisions(const TransportOptions& options) {
  return build(decisions_settings(), false, options);
}

ClientTransport ClientTransport::with_dispatch_guard(DispatchGuard guard) const {
  ClientTransport copy = *this;
  copy.dispatch_guard_ = std::move(guard);
  return copy;
}

ClientTransport ClientTransport::with_stage_observer(StageObserver observer) const {
  ClientTransport copy = *this;
  copy.stage_observer_ = std::move(observer);
  return copy;
}

std::expected<std::shared_ptr<const CurlClient>, TransportError> ClientTransport::client_for(
    const HttpRequest& request) const {
  if (request.public_web) {
    if (dispatch_guard_ || web_fetch::is_private_host(request.url)) {
      return std::unexpected(TransportError::destination_not_public());
    }
    return clients_->public_web;
  }
  // A guarded request may leave only through the reviewed client, whose every
  // write the guard approves; the pooled clients cannot offer that.
  if (dispatch_guard_) return std::unexpected(TransportError::failed("invalid reviewed request"));
  if (request.no_redirect) return clients_->no_redirect;
  return clients_->own;
}

std::expected<HopHead, TransportError> ClientTransport::exchange(const HttpRequest& request, const CurlClient& client,
                                                                 ResponseSink& sink,
                                                                 std::optional<std::chrono::milliseconds> timeout,
                                                                 std::stop_token cancel) const {
  if (std::optional<TransportError> refused = check_headers(request.headers)) return std::unexpected(*refused);
  const bool follows = request.public_web || (!request.no_redirect && own_follows_redirects_);
  std::optional<MonotonicClock::Duration> deadline;
  if (timeout) deadline = client.clock().now() + *timeout;

  std::string url = request.url;
  Headers headers = request.headers;
  HttpMethod method = request.method;
  bool keeps_body = true;
  for (size_t urls = 1;; ++urls) {
    const HopRequest hop{.method = method,
                         .url = &url,
                         .headers = &headers,
                         .body = keeps_body && request.body ? &*request.body : nullptr,
                         .follow_redirects = follows,
                         .deadline = deadline};
    std::expected<HopHead, TransportError> head = client.perform(hop, sink, cancel);
    if (!head || !head->location) return head;

    if (urls >= kMostUrls) return std::unexpected(TransportError::failed("too many redirects"));
    std::optional<std::string> next = redirect_target(url, *head->location);
    if (!next || web_fetch::is_private_host(*next)) {
      if (request.public_web) return std::unexpected(TransportError::destination_not_public());
      return std::unexpected(TransportError::failed("redirect to an address that is never read"));
    }
    if (authority_of(*next) != authority_of(url)) drop_credentials(headers);
    if (head->status == 303 || ((head->status == 301 || head->status == 302) && method == HttpMethod::Post)) {
      method = HttpMethod::Get;
      keeps_body = false;
      drop_body_headers(headers);
    }
    url = std::move(*next);
  }
}

std::expected<HttpResponse, TransportError> ClientTransport::send(const HttpRequest& request,
                                                                  std::stop_token cancel) const {
  std::expected<std::shared_ptr<const CurlClient>, TransportError> client = client_for(request);
  if (!client) return std::unexpected(std::move(client.error()));

  const MonotonicClock::Duration dispatched = (*client)->clock().now();
  const auto tell = [&](std::string_view stage) {
    if (stage_observer_) (*stage_observer_)(stage, dispatched);
  };
  tell("request_dispatch");
  WholeBody body(request.max_response_bytes);
  std::expected<HopHead, TransportError> head =
      exchange(request, **client, body, request.timeout.value_or(kWholeResponseTimeout), cancel);
  if (!head) return std::unexpected(std::move(head.error()));
  tell("headers_received");
  tell("body_done");
  return HttpResponse{.status = head->status, .body = lossy_utf8(body.body()), .retry_after_secs = head->retry_after_secs};
}

std::expected<StreamOutcome, TransportError> ClientTransport::send_streaming(const HttpRequest& request,
                                                                             const ChunkHandler& on_chunk,
                                                                             std::stop_token cancel) const {
  std::expected<std::shared_ptr<const CurlClient>, TransportError> client = client_for(request);
  if (!client) return std::unexpected(std::move(client.error()));
  StreamedBody body(on_chunk, request.max_response_bytes);
  std::expected<HopHead, TransportError> head = exchange(request, **client, body, request.timeout, cancel);
  if (!head) return std::unexpected(std::move(head.error()));
  if (body.success()) return StreamCompleted{head->status};
  return StreamHttpFailure{.status = head->status,
                           .body = lossy_utf8(body.error_body()),
                           .retry_after_secs = head->retry_after_secs};
}

}  // namespace ombrix_core::llm::transport
