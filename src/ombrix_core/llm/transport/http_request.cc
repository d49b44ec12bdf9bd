#include "ombrix_core/llm/transport/http_request.h"

namespace ombrix_core::llm::transport {

std::expected<HttpRequest, TransportError> HttpRequest::create(HttpMethod method, std::string url,
                                                               std::vector<std::pair<std::string, std::string>> headers,
                                                               std::optional<std::string> body) {
  if (!std::string_view(url).starts_with("https://")) return std::unexpected(TransportError::insecure(std::move(url)));
  HttpRequest request;
  request.method = method;
  request.url = std::move(url);
  request.headers = std::move(headers);
  request.body = std::move(body);
  return request;
}

}  // namespace ombrix_core::llm::transport
