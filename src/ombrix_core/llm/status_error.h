#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ombrix_core/llm/llm_error.h"

namespace ombrix_core::llm {

// A public provider's answer outside 2xx as an LlmError. Only 401, 403 and 429
// keep a masked excerpt of the body; every other status drops it.
LlmError status_error(std::string_view provider, uint16_t status, std::string_view body);

// The same for the product's hosted model gateway, which names its refusals
// with reason codes of its own.
LlmError hosted_status_error(uint16_t status, std::string_view body);

// The hosted gateway's reason code when the body names a known one.
std::optional<std::string_view> hosted_error_reason(std::string_view body);

// Whether the body is a content-policy refusal: the "code" or else the "type"
// of its "error" object (or of the body itself) is one of the policy codes,
// compared exactly.
bool policy_stop_code(std::string_view body);

}  // namespace ombrix_core::llm
