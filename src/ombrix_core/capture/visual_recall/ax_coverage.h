#pragma once

#include <string_view>

// Whether a window's accessibility text already says what OCR read from the
// same window, so the same words are not stored twice.
namespace ombrix_core::capture::visual_recall {

// Both texts lower-cased; the OCR text's distinct words of 4 or more
// characters (split at every character that is neither a letter nor a digit)
// are looked for as substrings of the accessibility text. Covered when at
// least half of them are found, or when the OCR text has no such word;
// never covered by an accessibility text that is blank.
bool ax_covers_ocr(std::string_view accessibility_text, std::string_view ocr_text);

}  // namespace ombrix_core::capture::visual_recall
