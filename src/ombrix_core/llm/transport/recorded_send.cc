#include "ombrix_core/llm/transport/recorded_send.h"

#include <curl/curl.h>

namespace ombrix_core::llm::transport {
namespace {

// The lower-cased host the URL names, or empty.
std::string destination_of(const std::string& url) {
  CURLU* handle = curl_url();
  std::string host;
  char* text = nullptr;
  if (handle && curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(handle, CURLUPART_HOST, &text, 0) == CURLUE_OK) {
    host = text;
  }
  curl_free(text);
  curl_url_cleanup(handle);
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host;
}

}  // namespace

std::expected<HttpResponse, LlmError> send_recorded(const HttpTransport& transport,
                                                    const traceability::TraceabilitySink& sink,
                                                    const HttpRequest& request, traceability::Route route,
                                                    std::string purpose, bool third_party, std::stop_token cancel) {
  const std::string_view payload = request.body ? std::string_view(*request.body) : std::string_view();
  traceability::TraceRecord record = traceability::TraceRecord::for_chunk(
      route, std::move(purpose), destination_of(request.url), payload, third_party);
  if (!traceability::record_before_send(sink, std::move(record))) return std::unexpected(LlmError::traceability_unavailable());
  std::expected<HttpResponse, TransportError> response = transport.send(request, cancel);
  if (!response) return std::unexpected(LlmError::transport(std::move(response.error())));
  return std::move(*response);
}

}  // namespace ombrix_core::llm::transport
