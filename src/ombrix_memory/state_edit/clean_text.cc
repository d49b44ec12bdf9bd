#include "ombrix_memory/state_edit/clean_text.h"

#include "ombrix_memory/sanitize.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::state_edit {

namespace unicode = ombrix_redact::unicode;

std::expected<std::optional<std::string>, Refusal> clean_text(std::string_view text, size_t limit,
                                                             bool empty_allowed) {
  const std::string sanitized = sanitize::persist_body(unicode::trim_white_space(text)).text;
  const std::string_view cleaned = unicode::trim_white_space(sanitized);
  if (cleaned.empty()) {
    if (empty_allowed) return std::nullopt;
    return std::unexpected(Refusal{"invalid empty text"});
  }
  if (unicode::first_characters(cleaned, limit).size() < cleaned.size()) {
    return std::unexpected(Refusal{"invalid text too long"});
  }
  return std::string(cleaned);
}

}  // namespace ombrix_memory::state_edit
