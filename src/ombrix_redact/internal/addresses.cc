#include "ombrix_redact/internal/addresses.h"

#include <optional>

#include "ombrix_redact/byte_range.h"
#include "ombrix_redact/internal/ascii.h"
#include "ombrix_redact/internal/rewriter.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_redact::internal {
namespace {

constexpr std::string_view kSchemeSeparator = "://";
constexpr size_t kMaxSchemeLetters = 10;

bool ends_url(char32_t c) {
  return unicode::is_white_space(c) || c == U'"' || c == U'\'' || c == U')' || c == U'<' || c == U'>';
}

size_t url_end(std::string_view text, size_t pos) {
  return unicode::skip_while(text, pos, [](char32_t c) { return !ends_url(c); });
}

bool is_local_part_char(char c) {
  return is_ascii_alnum(c) || c == '%' || c == '+' || c == '-' || c == '.' || c == '_';
}

bool is_domain_char(char c) { return is_ascii_alnum(c) || c == '-' || c == '.'; }

// The address around the "@" at `at`, from the start of its local part to the
// end of its domain. The local part does not reach back before `floor`, the end
// of the last mask, because the output there ends in the mask's "]". Each run
// of local-part characters ends at one byte, so it is read back by at most one
// "@", and each domain run is read forward by the one "@" before it.
std::optional<ByteRange> email_at(std::string_view text, size_t at, size_t floor) {
  size_t local_start = at;
  while (local_start > floor && is_local_part_char(text[local_start - 1])) {
    --local_start;
  }
  size_t domain_end = at + 1 + count_leading(text.substr(at + 1), is_domain_char);
  while (domain_end > at + 1 && (text[domain_end - 1] == '-' || text[domain_end - 1] == '.')) {
    --domain_end;
  }
  const std::string_view domain = text.substr(at + 1, domain_end - at - 1);
  if (local_start == at || domain.find('.') == std::string_view::npos) {
    return std::nullopt;
  }
  return ByteRange{local_start, domain_end};
}

}  // namespace

Redacted mask_urls_and_emails(std::string_view text) {
  if (text.find('@') == std::string_view::npos && text.find(kSchemeSeparator) == std::string_view::npos) {
    return Redacted::unchanged(text);
  }
  Rewriter out(text);
  size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (is_ascii_alpha(c)) {
      // The whole letter run is handled at once: only its last ten letters can
      // be a scheme, so a long run is walked once instead of from every letter.
      const size_t run_end = pos + count_leading(text.substr(pos), is_ascii_alpha);
      if (text.substr(run_end).starts_with(kSchemeSeparator)) {
        const size_t start = run_end - pos > kMaxSchemeLetters ? run_end - kMaxSchemeLetters : pos;
        const size_t end = url_end(text, run_end + kSchemeSeparator.size());
        out.replace(start, end, kMask);
        pos = end;
      } else {
        pos = run_end;
      }
      continue;
    }
    if (c == '@') {
      if (const auto email = email_at(text, pos, out.replaced_until())) {
        out.replace(email->start, email->end, kMask);
        pos = email->end;
        continue;
      }
    }
    pos += unicode::decode_at(text, pos).length;
  }
  return std::move(out).finish();
}

}  // namespace ombrix_redact::internal
