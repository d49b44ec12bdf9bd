#include "ombrix_redact/internal/rewriter.h"

#include <utility>

namespace ombrix_redact::internal {

void Rewriter::replace(size_t start, size_t end, std::string_view replacement) {
  output_.append(input_.substr(replaced_until_, start - replaced_until_));
  output_.append(replacement);
  replaced_until_ = end;
  changed_ = true;
}

Redacted Rewriter::finish() && {
  if (!changed_) {
    return Redacted::unchanged(input_);
  }
  output_.append(input_.substr(replaced_until_));
  return Redacted::rewritten(std::move(output_));
}

}  // namespace ombrix_redact::internal
