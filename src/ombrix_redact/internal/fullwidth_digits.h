#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Japanese text often writes numbers with full-width digits (U+FF10-U+FF19)
// and separates words with the ideographic space (U+3000). Identifier rules
// are written for ASCII, so they read a copy with these made ASCII.
namespace ombrix_redact::internal {

bool contains_fullwidth_digit(std::string_view text);
bool contains_ideographic_space(std::string_view text);

// The text with each full-width digit as its ASCII digit and each ideographic
// space as a space, everything else unchanged (invalid bytes included).
struct AsciiDigitsCopy {
  std::string text;
  // For each byte of `text`, the offset in the input of the character it came
  // from, plus one last entry: the input's size.
  std::vector<size_t> input_offset;
};
AsciiDigitsCopy with_ascii_digits(std::string_view text);

}  // namespace ombrix_redact::internal
