#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrix_memory::hot {

// The first `max_chars` characters (Unicode scalar values) of `text`, the whole
// text when shorter, with Unicode white space trimmed at both ends; when the
// text was cut and `ellipsis` is asked for, "…" (U+2026) is appended.
std::string bounded_head(std::string_view text, size_t max_chars, bool ellipsis);

}  // namespace ombrix_memory::hot
