#pragma once

#include <string>
#include <string_view>

namespace ombrix_core::log_redact {

// One log line with URLs, e-mail addresses, secrets and identifiers masked,
// as owned text (the line itself when nothing needed masking). Never fails.
std::string scrub(std::string_view line);

}  // namespace ombrix_core::log_redact
