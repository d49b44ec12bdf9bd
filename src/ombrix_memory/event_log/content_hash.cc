#include "ombrix_memory/event_log/content_hash.h"

#include <xxhash.h>

#include <cstdint>

namespace ombrix_memory::event_log {

std::string content_hash(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  uint64_t digest = XXH64(text.data(), text.size(), 0);
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i) {
    hex[static_cast<size_t>(i)] = kDigits[digest & 0xf];
    digest >>= 4;
  }
  return hex;
}

}  // namespace ombrix_memory::event_log
