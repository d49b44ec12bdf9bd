#include "ombrix_core/llm/transport/transport_error.h"

#include <fmt/format.h>

namespace ombrix_core::llm::transport {

std::string TransportError::to_string() const {
  switch (kind_) {
    case Kind::Insecure: return fmt::format("insecure url (https required): {}", text_);
    case Kind::TransportFailed: return fmt::format("transport error: {}", text_);
    case Kind::Unreachable: return fmt::format("provider unreachable (nothing sent): {}", text_);
    case Kind::BodyTooLarge: return fmt::format("response body larger than {} bytes", limit_);
    case Kind::DestinationNotPublic: return "web destination is not public";
  }
  return {};
}

}  // namespace ombrix_core::llm::transport
