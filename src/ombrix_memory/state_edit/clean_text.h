#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix_memory::state_edit {

// Why an edit of the world model was refused: one of the short lower-case
// messages ("invalid empty text", ...) that callers pass to the user unchanged.
// A refused edit writes nothing.
struct Refusal {
  std::string message;
  bool operator==(const Refusal&) const = default;
};

// A text the user gave for the world model, as it will be stored: trimmed,
// through the storage sanitiser (hidden characters out, secrets redacted) and
// trimmed again. Refused with "invalid empty text" when nothing is left (or,
// when `empty_allowed`, answered as no text) and with "invalid text too long"
// when more than `limit` characters are.
std::expected<std::optional<std::string>, Refusal> clean_text(std::string_view text, size_t limit,
                                                             bool empty_allowed);

}  // namespace ombrix_memory::state_edit
