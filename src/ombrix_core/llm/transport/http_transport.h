#pragma once

#include <expected>
#include <functional>
#include <stop_token>
#include <string_view>

#include "ombrix_core/llm/transport/http_request.h"
#include "ombrix_core/llm/transport/transport_error.h"

namespace ombrix_core::llm::transport {

// Request and whole response. Blocks until the answer is read, the request's
// time runs out or `cancel` is requested.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  virtual std::expected<HttpResponse, TransportError> send(const HttpRequest& request,
                                                           std::stop_token cancel = {}) const = 0;
};

// Gets each piece of a successful body as it arrives; false stops the exchange.
using ChunkHandler = std::function<bool(std::string_view chunk)>;

// Request and a response read as a stream of chunks.
class StreamingTransport {
 public:
  virtual ~StreamingTransport() = default;
  virtual std::expected<StreamOutcome, TransportError> send_streaming(const HttpRequest& request,
                                                                      const ChunkHandler& on_chunk,
                                                                      std::stop_token cancel = {}) const = 0;
};

}  // namespace ombrix_core::llm::transport
