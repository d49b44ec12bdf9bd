#include "ombrix_memory/browser_provenance/digest.h"

#include <openssl/sha.h>

#include <algorithm>
#include <array>

#include "ombrix_memory/hex.h"

namespace ombrix_memory::browser_provenance {

std::string digest(std::string_view bytes) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> sum{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), sum.data());
  return lower_hex(sum);
}

bool is_digest_text(std::string_view text) {
  return text.size() == 2 * SHA256_DIGEST_LENGTH && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace ombrix_memory::browser_provenance
