#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ombrix_redact/redacted.h"

namespace ombrix_redact::internal {

// Builds the result of a left-to-right scan that replaces some spans of its
// input. Nothing is allocated until the first replacement, so a scan that finds
// nothing hands the input back borrowed. The bytes between replacements are
// copied in bulk, not one character at a time.
class Rewriter {
 public:
  explicit Rewriter(std::string_view input) : input_(input) {}

  // Replaces the input bytes [start, end) by `replacement`. Calls come in
  // increasing order and never overlap: start >= replaced_until().
  void replace(size_t start, size_t end, std::string_view replacement);

  // End of the last replaced span in the input; 0 before any replacement.
  size_t replaced_until() const { return replaced_until_; }

  // The input with every replacement applied; borrowed when there was none.
  Redacted finish() &&;

 private:
  std::string_view input_;
  std::string output_;
  size_t replaced_until_ = 0;
  bool changed_ = false;
};

}  // namespace ombrix_redact::internal
