#include "ombrix_core/llm/secret.h"

#include <openssl/crypto.h>

namespace ombrix_core::llm {

Secret::Secret(Secret&& other) noexcept {
  // A short text lives inside the object itself, so a move may copy its bytes:
  // take a copy and wipe the source rather than leave them behind.
  text_ = other.text_;
  other.wipe();
}

Secret& Secret::operator=(const Secret& other) {
  if (this != &other) {
    wipe();
    text_ = other.text_;
  }
  return *this;
}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    wipe();
    text_ = other.text_;
    other.wipe();
  }
  return *this;
}

Secret::~Secret() { wipe(); }

void Secret::wipe() noexcept {
  // Empty first, then zero every byte the text used, then release.
  const size_t length = text_.size();
  char* bytes = text_.data();
  text_.clear();
  OPENSSL_cleanse(bytes, length);
  text_.shrink_to_fit();
}

}  // namespace ombrix_core::llm
