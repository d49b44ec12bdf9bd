#include "ombrix_core/llm/transport/stream_text.h"

#include <charconv>

#include "ombrix_redact/unicode.h"

namespace ombrix_core::llm::transport {
namespace {

enum class Sequence { Complete, Incomplete, Invalid };

// The UTF-8 sequence that starts at `pos`. `length` is its length when
// complete, and the bytes that belonged to it when invalid.
Sequence sequence_at(std::string_view bytes, size_t pos, size_t& length) {
  const auto byte = [&](size_t at) { return static_cast<unsigned char>(bytes[at]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    length = 1;
    return Sequence::Complete;
  }
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    length = 1;
    return Sequence::Invalid;
  }
  for (size_t i = 1; i < length; ++i) {
    if (pos + i >= bytes.size()) return Sequence::Incomplete;
    const unsigned char c = byte(pos + i);
    const bool ok = i == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
    if (!ok) {
      length = i;
      return Sequence::Invalid;
    }
  }
  return Sequence::Complete;
}

}  // namespace

std::optional<std::string> take_valid_utf8(std::string& buffer) {
  while (!buffer.empty()) {
    size_t pos = 0;
    Sequence state = Sequence::Complete;
    while (pos < buffer.size()) {
      size_t length = 0;
      state = sequence_at(buffer, pos, length);
      if (state != Sequence::Complete) break;
      pos += length;
    }
    if (pos > 0) {
      std::string valid = buffer.substr(0, pos);
      buffer.erase(0, pos);
      return valid;
    }
    if (state == Sequence::Incomplete) return std::nullopt;
    buffer.erase(0, 1);  // a byte that can never start valid text
  }
  return std::nullopt;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t length = 0;
    const Sequence state = sequence_at(bytes, pos, length);
    if (state == Sequence::Complete) {
      text.append(bytes.substr(pos, length));
      pos += length;
      continue;
    }
    text += "\xEF\xBF\xBD";
    pos += state == Sequence::Incomplete ? bytes.size() - pos : length;
  }
  return text;
}

std::optional<uint64_t> parse_retry_after(std::string_view value) {
  value = ombrix_redact::unicode::trim_white_space(value);
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  uint64_t seconds = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return seconds;
}

}  // namespace ombrix_core::llm::transport
