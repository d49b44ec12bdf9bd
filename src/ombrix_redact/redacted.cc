#include "ombrix_redact/redacted.h"

namespace ombrix_redact {

std::string_view Redacted::view() const {
  if (const auto* owned = std::get_if<std::string>(&text_)) {
    return *owned;
  }
  return std::get<std::string_view>(text_);
}

std::string Redacted::into_string() && {
  if (auto* owned = std::get_if<std::string>(&text_)) {
    return std::move(*owned);
  }
  return std::string(std::get<std::string_view>(text_));
}

}  // namespace ombrix_redact
