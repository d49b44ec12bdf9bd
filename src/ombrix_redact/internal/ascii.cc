#include "ombrix_redact/internal/ascii.h"

namespace ombrix_redact::internal {

bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != ascii_lower(prefix[i])) {
      return false;
    }
  }
  return true;
}

bool contains_ascii_ci(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) {
    return true;
  }
  const char first = ascii_lower(needle.front());
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    if (ascii_lower(haystack[i]) == first && starts_with_ascii_ci(haystack.substr(i), needle)) {
      return true;
    }
  }
  return false;
}

}  // namespace ombrix_redact::internal
