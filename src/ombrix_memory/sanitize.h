#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The one gate text passes before the memory stores it: captured text may carry
// invisible characters and secrets, and model output may carry instructions
// aimed at a later model.
namespace ombrix_memory::sanitize {

// Texts passed to persist_body from which at least one hidden character was removed.
extern std::atomic<uint64_t> EVENTS_STRIPPED;
// Hidden characters removed by persist_body, in total.
extern std::atomic<uint64_t> CHARS_REMOVED;

struct Sanitized {
  std::string text;
  uint32_t hidden_removed;  // hidden characters taken out of the text
};

// Hidden characters stripped and counted as persist_body counts them; nothing
// redacted. For texts the user typed or chose, where a redaction marker would
// corrupt what they meant. Never fails.
Sanitized strip_hidden(std::string_view text);

// Any text to be stored: hidden characters stripped (and counted), then secrets
// and identifiers redacted. Never fails.
Sanitized persist_body(std::string_view text);

// Model output to be stored: nothing when the text is shaped like an injected
// instruction (counted in instruction::INSTRUCTION_SHAPED_DROPPED), else persist_body.
std::optional<Sanitized> persist_generated(std::string_view text);

// True when both texts have at least 20 words and some run of 20 consecutive
// words of the candidate also occurs in the source. Words are runs of letters
// and digits compared after full lower-casing, so case and punctuation do not
// matter. Linear in the number of words.
bool copies_words(std::string_view candidate, std::string_view source);

}  // namespace ombrix_memory::sanitize
