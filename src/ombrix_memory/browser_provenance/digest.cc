#include "ombrix_memory/browser_provenance/digest.h"

#include <openssl/sha.h>

#include <algorithm>
#include <array>

namespace ombrix_memory::browser_provenance {

std::string digest(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::array<unsigned char, SHA256_DIGEST_LENGTH> sum{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), sum.data());
  std::string out;
  out.reserve(2 * sum.size());
  for (unsigned char byte : sum) {
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0f]);
  }
  return out;
}

bool is_digest_text(std::string_view text) {
  return text.size() == 2 * SHA256_DIGEST_LENGTH && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace ombrix_memory::browser_provenance
