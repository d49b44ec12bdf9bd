#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ombrix_memory/wiping_buffer.h"

namespace ombrix_memory {

// The 32-byte key of the memory database. Its bytes are zeroed when it is
// destroyed, and it never prints itself: the only texts made from it are
// to_hex (for storing a new key) and the raw-key SQL argument.
class DbKey {
 public:
  static constexpr size_t kSize = 32;

  // 64 hex digits, either case, with surrounding Unicode white space allowed.
  // Anything else gives no key.
  static std::optional<DbKey> from_hex(std::string_view text);
  static DbKey from_bytes(std::span<const uint8_t, kSize> bytes);

  DbKey(const DbKey& other) = default;
  DbKey& operator=(const DbKey& other) = default;
  ~DbKey();

  // 64 lower-case hex digits, first byte first.
  std::string to_hex() const;
  // Appends the raw-key argument SQLCipher reads without key derivation: x'<64 hex digits>' in double quotes.
  void append_sqlcipher_key_argument(WipingBuffer& buffer) const;

 private:
  DbKey() = default;
  std::array<uint8_t, kSize> bytes_{};
};

}  // namespace ombrix_memory
