#pragma once

#include <cstddef>
#include <string_view>

#include "ombrix_redact/redacted.h"

// Keeps secrets and high-risk personal identifiers out of log lines and out of
// every text that leaves the machine. Every function takes UTF-8 text (invalid
// bytes are tolerated and copied through) and returns the input borrowed when
// it changed nothing; every masked span becomes kMask.
namespace ombrix_redact {

// The text with credentials masked: tokens that start with a vendor's published
// prefix (at the start of the text or after a character that is not a letter
// or digit), and values of 12 or more token characters assigned to a key name
// such as password, api_key or token (the key, separators, quotes and an
// authorization scheme word stay). Texts that hold no prefix and no key name
// are answered from substring tests alone.
Redacted redact(std::string_view text);

// For every line written to standard error: URLs and e-mail addresses masked,
// then redact, then identifiers::mask_high_risk_identifiers. Only texts with an
// "@" or "://" are scanned for addresses.
Redacted redact_log(std::string_view text);

// For every text that leaves the machine: hidden::strip_hidden, then redact,
// then identifiers::mask_high_risk_identifiers. Borrowed only when no step
// changed anything.
Redacted redact_egress(std::string_view text);

// Number of leading bytes of `text` that are token characters: ASCII letters,
// ASCII digits and "+-./=_~".
size_t run_len(std::string_view text);

}  // namespace ombrix_redact
