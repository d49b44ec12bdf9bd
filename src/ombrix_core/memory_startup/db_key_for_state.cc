#include "ombrix_core/memory_startup/db_key_for_state.h"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <array>
#include <cerrno>

#include "ombrix_redact/unicode.h"

namespace ombrix_core::memory_startup {
namespace {

bool valid_utf8(std::string_view text) {
  namespace unicode = ombrix_redact::unicode;
  for (size_t pos = 0; pos < text.size();) {
    const unicode::Decoded c = unicode::decode_at(text, pos);
    if (c.code_point == unicode::kInvalidByte) return false;
    pos += c.length;
  }
  return true;
}

bool fill_random(std::span<uint8_t> bytes) {
  size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<size_t>(got);
  }
  return true;
}

std::expected<ombrix_memory::DbKey, DatabaseStartupFailure> new_key(const SecretStore& keychain) {
  std::array<uint8_t, ombrix_memory::DbKey::kSize> bytes{};
  const bool filled = fill_random(bytes);
  const ombrix_memory::DbKey key = ombrix_memory::DbKey::from_bytes(bytes);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  if (!filled) return std::unexpected(DatabaseStartupFailure::KeyUnavailable);
  std::string hex = key.to_hex();
  const ombrix_platform::keychain::Secret stored(hex);
  OPENSSL_cleanse(hex.data(), hex.size());
  if (keychain.set(kMemoryDbKeyItem, stored) != ombrix_platform::keychain::kSuccess) {
    return std::unexpected(DatabaseStartupFailure::KeyUnavailable);
  }
  return key;
}

}  // namespace

std::expected<ombrix_memory::DbKey, DatabaseStartupFailure> db_key_for_state(const SecretStore& keychain,
                                                                             LiveStore store) {
  const bool exists = store == LiveStore::Existing;
  const auto item = keychain.get(kMemoryDbKeyItem);
  if (item) {
    std::optional<ombrix_memory::DbKey> key;
    if (valid_utf8(item->view())) key = ombrix_memory::DbKey::from_hex(item->view());
    if (!key) return std::unexpected(DatabaseStartupFailure::RecoveryRequired);
    return std::move(*key);
  }
  if (exists) return std::unexpected(DatabaseStartupFailure::RecoveryRequired);
  if (item.error() != ombrix_platform::keychain::kItemNotFound) {
    return std::unexpected(DatabaseStartupFailure::KeyUnavailable);
  }
  return new_key(keychain);
}

}  // namespace ombrix_core::memory_startup
