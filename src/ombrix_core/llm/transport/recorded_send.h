#pragma once

#include <expected>
#include <stop_token>
#include <string>

#include "ombrix_core/llm/llm_error.h"
#include "ombrix_core/llm/traceability.h"
#include "ombrix_core/llm/transport/http_transport.h"

namespace ombrix_core::llm::transport {

// Sends one request under the record-before-send rule: the record of the
// exact body (to the URL's host) is written first, and when it cannot be,
// nothing is sent and the answer is TraceabilityUnavailable.
std::expected<HttpResponse, LlmError> send_recorded(const HttpTransport& transport,
                                                    const traceability::TraceabilitySink& sink,
                                                    const HttpRequest& request, traceability::Route route,
                                                    std::string purpose, bool third_party, std::stop_token cancel = {});

}  // namespace ombrix_core::llm::transport
