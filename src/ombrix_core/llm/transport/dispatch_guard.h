#pragma once

#include <expected>
#include <functional>
#include <memory>

#include "ombrix_core/llm/transport/transport_error.h"

namespace ombrix_core::llm::transport {

// Reviews each socket write of a guarded request: it runs `write` at most
// once, synchronously, and answers success only when it let it run. It never
// sees the bytes; it decides from its own state whether a write may happen now.
using DispatchGuard =
    std::shared_ptr<const std::function<std::expected<void, TransportError>(const std::function<void()>& write)>>;

}  // namespace ombrix_core::llm::transport
