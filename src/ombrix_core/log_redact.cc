#include "ombrix_core/log_redact.h"

#include "ombrix_redact/redact.h"

namespace ombrix_core::log_redact {

std::string scrub(std::string_view line) { return ombrix_redact::redact_log(line).into_string(); }

}  // namespace ombrix_core::log_redact
