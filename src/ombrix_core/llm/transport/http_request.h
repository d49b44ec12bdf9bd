#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombrix_core/llm/transport/transport_error.h"

namespace ombrix_core::llm::transport {

enum class HttpMethod : uint8_t { Get, Post };

// One outbound request. Its URL always begins with "https://".
struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  // Sent in order; a name may repeat.
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  // None: 300 s for a whole response, no limit for a stream.
  std::optional<std::chrono::milliseconds> timeout;
  // None: no limit.
  std::optional<uint64_t> max_response_bytes;
  // An arbitrary public web address (web reads), not a known service.
  bool public_web = false;
  bool no_redirect = false;

  // Refuses, with Insecure, a URL that does not begin with exactly "https://".
  static std::expected<HttpRequest, TransportError> create(HttpMethod method, std::string url,
                                                           std::vector<std::pair<std::string, std::string>> headers,
                                                           std::optional<std::string> body);
};

struct HttpResponse {
  uint16_t status = 0;
  // Invalid UTF-8 replaced by U+FFFD.
  std::string body;
  std::optional<uint64_t> retry_after_secs;
};

// How a streamed exchange ended.
struct StreamCompleted {
  uint16_t status = 0;  // 200 to 299: the whole body went to the chunk handler
};
struct StreamHttpFailure {
  uint16_t status = 0;
  std::string body;  // at most the error-body cap, invalid UTF-8 replaced
  std::optional<uint64_t> retry_after_secs;
};
using StreamOutcome = std::variant<StreamCompleted, StreamHttpFailure>;

}  // namespace ombrix_core::llm::transport
