#pragma once

#include <string_view>

#include "ombrix_redact/redacted.h"

namespace ombrix_redact::internal {

// The text with every URL and every e-mail address replaced by one kMask.
//
// A URL is a scheme of one to ten ASCII letters directly followed by "://"; it
// runs from the scheme to just before the first white space, quote, ")", "<"
// or ">". Of a longer letter run only the last ten letters can be the scheme.
// An e-mail address is a non-empty local part of ASCII letters, digits and
// "%+-._" right before an "@" (not reaching back into an earlier mask) and a
// domain of ASCII letters, digits, "-" and "." after it that, without its
// trailing "-" and ".", is non-empty and holds a ".". The trailing "-" and "."
// stay.
//
// Texts without an "@" and without "://" are returned borrowed without a scan.
Redacted mask_urls_and_emails(std::string_view text);

}  // namespace ombrix_redact::internal
