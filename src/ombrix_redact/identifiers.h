#pragma once

#include <optional>
#include <string_view>

#include "ombrix_redact/byte_range.h"
#include "ombrix_redact/redacted.h"

namespace ombrix_redact::identifiers {

// The text with high-risk personal identifiers masked:
// - the value after an identity label ("passport number", "ssn", "マイナンバー",
//   ...; see match_labelled_id), the label and separators staying;
// - a valid US social security number (ddd-dd-dddd, with "-", " " or "." as
//   separator) at a word start;
// - a payment card number of 13 to 19 digits that passes the Luhn check, at a
//   word start, optionally grouped by one kind of separator.
// Full-width digits and the ideographic space are read as their ASCII forms;
// a mask covers the full-width characters it replaces, and unmasked text keeps
// them. Texts without any digit are returned borrowed without a scan.
Redacted mask_high_risk_identifiers(std::string_view text);

// When `text` starts with an identity label followed by up to four separators
// (white space, "#.:=>", "の", "は", "・", "："), the byte range of the value
// after them: a My Number written as 4-4-4 digits with "-" or " " (14 bytes),
// or else a run of 6 to 20 ASCII letters, digits and "-" holding a digit.
// ASCII labels are tried only when `allow_ascii_labels` (they need a word
// start); Japanese labels always. Only the first label found is tried.
std::optional<ByteRange> match_labelled_id(std::string_view text, bool allow_ascii_labels);

}  // namespace ombrix_redact::identifiers
