#include "ombrix_memory/db_key.h"

#include <openssl/crypto.h>

#include "ombrix_memory/hex.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<DbKey> DbKey::from_hex(std::string_view text) {
  text = ombrix_redact::unicode::trim_white_space(text);
  if (text.size() != kSize * 2) return std::nullopt;
  std::array<uint8_t, kSize> decoded{};
  bool valid = true;
  for (size_t i = 0; i < kSize && valid; ++i) {
    int high = hex_value(text[2 * i]);
    int low = hex_value(text[2 * i + 1]);
    valid = high >= 0 && low >= 0;
    decoded[i] = static_cast<uint8_t>(valid ? high << 4 | low : 0);
  }
  std::optional<DbKey> key;
  if (valid) key = from_bytes(decoded);
  OPENSSL_cleanse(decoded.data(), decoded.size());
  return key;
}

DbKey DbKey::from_bytes(std::span<const uint8_t, kSize> bytes) {
  DbKey key;
  std::copy(bytes.begin(), bytes.end(), key.bytes_.begin());
  return key;
}

DbKey::~DbKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

std::string DbKey::to_hex() const { return lower_hex(bytes_); }

void DbKey::append_sqlcipher_key_argument(WipingBuffer& buffer) const {
  buffer.append("\"x'");
  for (uint8_t byte : bytes_) {
    const char pair[2] = {hex_digit(byte >> 4), hex_digit(byte)};
    buffer.append({pair, 2});
  }
  buffer.append("'\"");
}

}  // namespace ombrix_memory
