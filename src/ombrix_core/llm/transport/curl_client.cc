#include "ombrix_core/llm/transport/curl_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <charconv>
#include <chrono>

#include "ombrix_core/llm/transport/stream_text.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_core::llm::transport {
namespace {

using ombrix_base::MonotonicClock;
using web_fetch::IpAddress;

constexpr long kConnectTimeoutMs = 10'000;
constexpr long kIdleConnectionSeconds = 300;
constexpr long kKeepAliveSeconds = 60;
constexpr size_t kMaxIdleLanes = 4;
// A wait on the network is cut at this, so a deadline on a clock the tests
// move by hand is still seen while nothing arrives.
constexpr std::chrono::milliseconds kLongestWait{200};

// libcurl is set up once per process, before any thread may use it.
void global_init() {
  static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)rc;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool has_header(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return ascii_iequals(h.first, name); });
}

std::string address_text(const IpAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (const auto* v4 = std::get_if<web_fetch::Ipv4Address>(&address)) {
    inet_ntop(AF_INET, v4->data(), text, sizeof text);
    return text;
  }
  inet_ntop(AF_INET6, std::get<web_fetch::Ipv6Address>(address).data(), text, sizeof text);
  return fmt::format("[{}]", text);
}

struct UrlParts {
  std::string host;
  std::string port;
};

std::optional<UrlParts> url_parts(const std::string& url) {
  CURLU* handle = curl_url();
  if (!handle) return std::nullopt;
  std::optional<UrlParts> parts;
  char* host = nullptr;
  char* port = nullptr;
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    parts = UrlParts{host, port};
  }
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(handle);
  return parts;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool append(Slist& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) return false;
  (void)list.release();
  list.reset(grown);
  return true;
}

// A header value counts for Retry-After only when every byte is visible ASCII or a tab.
std::optional<uint64_t> retry_after_of(std::string_view value) {
  const bool visible = std::all_of(value.begin(), value.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '\t' || c == ' ' || (u > 0x20 && u < 0x7f);
  });
  return visible ? parse_retry_after(value) : std::nullopt;
}

bool is_redirect_status(uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* cert) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  // Already there on a context the library reuses: nothing to add.
  X509_STORE_add_cert(store, static_cast<X509*>(cert));
  return CURLE_OK;
}

}  // namespace

// An easy handle and the multi handle that drives it; the multi keeps the
// connections of the lane between requests.
struct CurlClient::Lane {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  ~Lane() {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }
};

// What the callbacks of one hop share with the loop that drives it.
struct CurlClient::Hop {
  Hop(ResponseSink& sink, bool follow_redirects, const public_web_dns::PublicWebResolver* public_check)
      : sink(sink), follow_redirects(follow_redirects), public_check(public_check) {}

  ResponseSink& sink;
  bool follow_redirects;
  const public_web_dns::PublicWebResolver* public_check;  // null outside the public-web client

  uint16_t status = 0;
  std::optional<uint64_t> content_length;
  std::optional<uint64_t> retry_after;
  std::optional<std::string> location;
  bool head_done = false;
  bool redirect = false;
  bool connected = false;       // a connection was in place and the request about to go
  bool refused_address = false;  // the connected address is not one the client may reach
  bool reader_stopped = false;
  std::optional<TransportError> sink_error;

  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    Hop& hop = *static_cast<Hop*>(user);
    const size_t length = size * count;
    std::string_view line(data, length);
    while (line.ends_with('\n') || line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      // A new response head (after an interim 1xx one, too).
      hop.status = 0;
      hop.content_length.reset();
      hop.retry_after.reset();
      hop.location.reset();
      const size_t space = line.find(' ');
      if (space != std::string_view::npos) {
        std::from_chars(line.data() + space + 1, line.data() + line.size(), hop.status);
      }
      return length;
    }
    if (line.empty()) return hop.end_of_head() ? length : 0;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return length;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = ombrix_redact::unicode::trim_white_space(line.substr(colon + 1));
    if (ascii_iequals(name, "retry-after") && !hop.retry_after) hop.retry_after = retry_after_of(value);
    if (ascii_iequals(name, "location")) hop.location = std::string(value);
    if (ascii_iequals(name, "content-length")) {
      uint64_t announced = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), announced);
      if (ec == std::errc() && end == value.data() + value.size()) hop.content_length = announced;
    }
    return length;
  }

  // False ends the transfer.
  bool end_of_head() {
    if (status >= 100 && status < 200) return true;
    head_done = true;
    if (follow_redirects && is_redirect_status(status) && location) {
      redirect = true;
      return true;
    }
    sink_error = sink.on_head(status, content_length);
    return !sink_error;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    Hop& hop = *static_cast<Hop*>(user);
    const size_t length = size * count;
    if (hop.redirect) return length;
    std::expected<bool, TransportError> more = hop.sink.on_body(std::string_view(data, length));
    if (!more) {
      hop.sink_error = std::move(more.error());
      return 0;
    }
    if (!*more) {
      hop.reader_stopped = true;
      return 0;
    }
    return length;
  }

  static int on_connected(void* user, char* primary_ip, char*, int, int) {
    Hop& hop = *static_cast<Hop*>(user);
    if (hop.public_check) {
      const std::optional<IpAddress> address = web_fetch::parse_ip(primary_ip);
      if (!address || !hop.public_check->admits(*address)) {
        hop.refused_address = true;
        return CURL_PREREQFUNC_ABORT;
      }
    }
    hop.connected = true;
    return CURL_PREREQFUNC_OK;
  }
};

std::expected<std::shared_ptr<CurlClient>, TransportError> CurlClient::build(ClientSettings settings,
                                                                             const TransportOptions& options) {
  global_init();
  X509* extra_ca = nullptr;
  if (!options.extra_ca_pem.empty()) {
    BIO* bio = BIO_new_mem_buf(options.extra_ca_pem.data(), static_cast<int>(options.extra_ca_pem.size()));
    extra_ca = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!extra_ca) return std::unexpected(TransportError::failed("the extra certificate authority is not PEM"));
  }
  std::shared_ptr<CurlClient> client(new CurlClient(settings, options, extra_ca));
  if (settings.public_web) {
    std::shared_ptr<const public_web_dns::Resolver> inner = options.resolver;
    if (!inner) inner = std::make_shared<const public_web_dns::SystemResolver>();
    client->public_resolver_ =
        std::make_shared<const public_web_dns::PublicWebResolver>(std::move(inner), options.public_web_admits);
  }
  return client;
}

CurlClient::CurlClient(ClientSettings settings, TransportOptions options, void* extra_ca)
    : settings_(settings), options_(std::move(options)), extra_ca_(extra_ca) {}

CurlClient::~CurlClient() { X509_free(static_cast<X509*>(extra_ca_)); }

std::unique_ptr<CurlClient::Lane> CurlClient::acquire() const {
  {
    const std::lock_guard lock(idle_mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<Lane> lane = std::move(idle_.back());
      idle_.pop_back();
      return lane;
    }
  }
  auto lane = std::make_unique<Lane>();
  lane->easy = curl_easy_init();
  lane->multi = curl_multi_init();
  if (!lane->easy || !lane->multi) return nullptr;
  return lane;
}

void CurlClient::release(std::unique_ptr<Lane> lane) const {
  const std::lock_guard lock(idle_mutex_);
  if (idle_.size() < kMaxIdleLanes) idle_.push_back(std::move(lane));
}

std::expected<std::optional<std::string>, TransportError> CurlClient::pinned_addresses(const std::string& url) const {
  const public_web_dns::Resolver* resolver = public_resolver_ ? public_resolver_.get() : options_.resolver.get();
  if (!resolver) return std::nullopt;
  const std::optional<UrlParts> parts = url_parts(url);
  if (!parts) return std::unexpected(TransportError::failed("invalid URL"));
  // An address literal is connected to as written; the connect-time check judges it.
  if (web_fetch::parse_ip(parts->host) || parts->host.starts_with('[')) return std::nullopt;
  std::expected<std::vector<IpAddress>, public_web_dns::ResolveError> resolved = resolver->resolve(parts->host);
  if (!resolved) {
    if (std::holds_alternative<public_web_dns::NotPublic>(resolved.error())) {
      return std::unexpected(TransportError::destination_not_public());
    }
    return std::unexpected(TransportError::unreachable(std::get<public_web_dns::LookupFailed>(resolved.error()).text));
  }
  if (resolved->empty()) return std::unexpected(TransportError::unreachable("the name has no address"));
  std::string line = fmt::format("{}:{}:", parts->host, parts->port);
  for (size_t i = 0; i < resolved->size(); ++i) line += (i ? "," : "") + address_text((*resolved)[i]);
  return line;
}

std::expected<HopHead, TransportError> CurlClient::perform(const HopRequest& request, ResponseSink& sink,
                                                           std::stop_token cancel) const {
  std::expected<std::optional<std::string>, TransportError> pin = pinned_addresses(*request.url);
  if (!pin) return std::unexpected(std::move(pin.error()));

  std::unique_ptr<Lane> lane = acquire();
  if (!lane) return std::unexpected(TransportError::failed("could not create an HTTP handle"));
  CURL* easy = lane->easy;
  curl_easy_reset(easy);

  Slist headers;
  for (const auto& [name, value] : *request.headers) {
    // "Name;" is how the library sends a header with an empty value.
    if (!append(headers, value.empty() ? name + ";" : name + ": " + value)) {
      return std::unexpected(TransportError::failed("out of memory"));
    }
  }
  // The library's own defaults are not ours to send.
  if (!has_header(*request.headers, "accept")) append(headers, "Accept:");
  if (request.method == HttpMethod::Post && !has_header(*request.headers, "content-type")) append(headers, "Content-Type:");
  append(headers, "Expect:");
  Slist resolve;
  if (*pin) append(resolve, **pin);

  Hop hop(sink, request.follow_redirects, settings_.public_web ? public_resolver_.get() : nullptr);
  char error_text[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(easy, CURLOPT_URL, request.url->c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  if (request.method == HttpMethod::Post) {
    const std::string_view body = request.body ? std::string_view(*request.body) : std::string_view();
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, settings_.http2 ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, kIdleConnectionSeconds);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds);
  if (settings_.fresh_connection) {
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  }
  if (settings_.public_web) curl_easy_setopt(easy, CURLOPT_PROXY, "");
  if (resolve) curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve.get());
  if (extra_ca_) {
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, add_extra_ca);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, extra_ca_);
  }
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Hop::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &hop);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Hop::on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &hop);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Hop::on_connected);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &hop);

  CURLM* multi = lane->multi;
  curl_multi_add_handle(multi, easy);
  CURLcode result = CURLE_OK;
  enum class Stop { None, Cancelled, TimedOut } stopped = Stop::None;
  {
    std::stop_callback wake(cancel, [multi] { curl_multi_wakeup(multi); });
    while (true) {
      int running = 0;
      curl_multi_perform(multi, &running);
      if (running == 0) break;
      if (cancel.stop_requested()) {
        stopped = Stop::Cancelled;
        break;
      }
      auto wait = kLongestWait;
      if (request.deadline) {
        const MonotonicClock::Duration now = clock().now();
        if (now >= *request.deadline) {
          stopped = Stop::TimedOut;
          break;
        }
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*request.deadline - now));
      }
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
  }
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg == CURLMSG_DONE) result = message->data.result;
  }
  // Removing an unfinished transfer closes its connection; a finished one stays for the next request.
  curl_multi_remove_handle(multi, easy);
  release(std::move(lane));

  if (stopped == Stop::Cancelled) return std::unexpected(TransportError::failed("request cancelled"));
  if (stopped == Stop::TimedOut) {
    if (!hop.connected) return std::unexpected(TransportError::unreachable("connection timed out"));
    return std::unexpected(TransportError::failed("request timed out"));
  }
  if (hop.sink_error) return std::unexpected(std::move(*hop.sink_error));
  if (hop.refused_address) return std::unexpected(TransportError::destination_not_public());
  if (result != CURLE_OK && !hop.reader_stopped) {
    std::string text = error_text[0] ? error_text : curl_easy_strerror(result);
    if (!hop.connected) return std::unexpected(TransportError::unreachable(std::move(text)));
    return std::unexpected(TransportError::failed(std::move(text)));
  }
  if (!hop.head_done) return std::unexpected(TransportError::failed("the response ended before its head"));
  return HopHead{.status = hop.status,
                 .retry_after_secs = hop.retry_after,
                 .location = hop.redirect ? hop.location : std::nullopt};
}

}  // namespace ombrix_core::llm::transport
