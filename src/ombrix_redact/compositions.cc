// The two entry points that every log line and every outgoing text pass through.
#include "ombrix_redact/hidden.h"
#include "ombrix_redact/identifiers.h"
#include "ombrix_redact/internal/addresses.h"
#include "ombrix_redact/redact.h"

namespace ombrix_redact {

Redacted redact_log(std::string_view text) {
  return internal::mask_urls_and_emails(text).then(redact).then(identifiers::mask_high_risk_identifiers);
}

Redacted redact_egress(std::string_view text) {
  return hidden::strip_hidden(text).text.then(redact).then(identifiers::mask_high_risk_identifiers);
}

}  // namespace ombrix_redact
