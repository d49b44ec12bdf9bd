#pragma once

#include <string_view>

namespace ombrix_core::log {

// Writes one line to standard error after log_redact::scrub, so a secret or an
// identifier that reaches a log line never leaves the process in the clear.
void line(std::string_view text);

}  // namespace ombrix_core::log
