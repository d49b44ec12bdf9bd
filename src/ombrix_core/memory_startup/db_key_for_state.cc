#include "ombrix_core/memory_startup/db_key_for_state.h"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <array>
#include <cerrno>

#include "ombrix_redact/unicode.h"

namespace ombrix_core::memory_startup {
namespace {

// Text the keychain handed back, wiped when it goes.
class WipedText {
 public:
  explicit WipedText(std::string text) : text_(std::move(text)) {}
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  ~WipedText() { OPENSSL_cleanse(text_.data(), text_.size()); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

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
  const WipedText hex(key.to_hex());
  if (keychain.set(kMemoryDbKeyItem, hex.text()) != 0) return std::unexpected(DatabaseStartupFailure::KeyUnavailable);
  return key;
}

}  // namespace

std::expected<ombrix_memory::DbKey, DatabaseStartupFailure> db_key_for_state(const SecretStore& keychain,
                                                                             LiveStore store) {
  const bool exists = store == LiveStore::Existing;
  std::expected<std::string, int32_t> item = keychain.get(kMemoryDbKeyItem);
  if (item) {
    const WipedText text(std::move(*item));
    std::optional<ombrix_memory::DbKey> key;
    if (valid_utf8(text.text())) key = ombrix_memory::DbKey::from_hex(text.text());
    if (!key) return std::unexpected(DatabaseStartupFailure::RecoveryRequired);
    return std::move(*key);
  }
  if (exists) return std::unexpected(DatabaseStartupFailure::RecoveryRequired);
  if (item.error() != kItemNotFound) return std::unexpected(DatabaseStartupFailure::KeyUnavailable);
  return new_key(keychain);
}

}  // namespace ombrix_core::memory_startup
