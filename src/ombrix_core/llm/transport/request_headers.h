#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombrix_core/llm/transport/transport_error.h"

namespace ombrix_core::llm::transport {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Refuses, before anything reaches the HTTP library, a header whose name is
// not an HTTP token or whose value holds a control character other than a
// tab: a line break or NUL in a value would otherwise end the header early and
// let the rest be read as headers or a request of its own.
std::optional<TransportError> check_headers(const Headers& headers);

// Drops the credentials a redirect to another host must not carry.
void drop_credentials(Headers& headers);

// Drops the headers that describe a body, for a redirect that turns the request into a GET.
void drop_body_headers(Headers& headers);

}  // namespace ombrix_core::llm::transport
