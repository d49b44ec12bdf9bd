#pragma once

#include <cstddef>

namespace ombrix_redact {

// A half-open range [start, end) of byte offsets into the text a function was given.
struct ByteRange {
  size_t start;
  size_t end;

  bool operator==(const ByteRange&) const = default;
};

}  // namespace ombrix_redact
