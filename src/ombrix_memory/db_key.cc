#include "ombrix_memory/db_key.h"

#include <openssl/crypto.h>

#include "ombrix_redact/unicode.h"

namespace ombrix_memory {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Removes leading and trailing Unicode white space.
std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const auto first = ombrix_redact::unicode::decode_at(text, 0);
    if (!ombrix_redact::unicode::is_white_space(first.code_point)) break;
    text.remove_prefix(first.length);
  }
  while (!text.empty()) {
    const auto last = ombrix_redact::unicode::decode_before(text, text.size());
    if (!ombrix_redact::unicode::is_white_space(last.code_point)) break;
    text.remove_suffix(last.length);
  }
  return text;
}

}  // namespace

std::optional<DbKey> DbKey::from_hex(std::string_view text) {
  text = trim_white_space(text);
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

std::string DbKey::to_hex() const {
  std::string hex;
  hex.reserve(kSize * 2);
  for (uint8_t byte : bytes_) {
    hex.push_back(kHexDigits[byte >> 4]);
    hex.push_back(kHexDigits[byte & 0xf]);
  }
  return hex;
}

void DbKey::append_sqlcipher_key_argument(WipingBuffer& buffer) const {
  buffer.append("\"x'");
  for (uint8_t byte : bytes_) {
    const char pair[2] = {kHexDigits[byte >> 4], kHexDigits[byte & 0xf]};
    buffer.append({pair, 2});
  }
  buffer.append("'\"");
}

}  // namespace ombrix_memory
