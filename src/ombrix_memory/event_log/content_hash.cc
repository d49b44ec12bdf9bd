#include "ombrix_memory/event_log/content_hash.h"

#include <xxhash.h>

#include <cstdint>

#include "ombrix_memory/hex.h"

namespace ombrix_memory::event_log {

std::string content_hash(std::string_view text) {
  uint64_t digest = XXH64(text.data(), text.size(), 0);
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i) {
    hex[static_cast<size_t>(i)] = hex_digit(static_cast<unsigned>(digest));
    digest >>= 4;
  }
  return hex;
}

}  // namespace ombrix_memory::event_log
