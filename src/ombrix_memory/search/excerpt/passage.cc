#include "ombrix_memory/search/excerpt/passage.h"

#include <openssl/evp.h>

#include <array>

#include "ombrix_memory/hex.h"
#include "ombrix_memory/search/excerpt/characters.h"
#include "ombrix_memory/search/excerpt/window.h"

namespace ombrix_memory::search::excerpt {
namespace {

constexpr size_t kPassageWindow = 238;
constexpr size_t kPassageLead = 119;
constexpr size_t kRevisionBytes = 16;

std::string sha256(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) length = 0;
  return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

}  // namespace

std::optional<Passage> passage(int64_t event_id, std::string_view text, std::string_view query) {
  const Characters chars(text);
  const ExcerptSpan cut = span(chars.code_points, query, kPassageWindow, kPassageLead);
  if (!cut.matched) return std::nullopt;
  const auto [start, end] = trimmed(chars.code_points, cut.start, cut.end);
  if (start == end) return std::nullopt;
  const size_t start_byte = chars.byte_offsets[start];
  const size_t end_byte = chars.byte_offsets[end];
  return Passage{.revision = revision_tag(sha256(text)),
                 .text = std::string(text.substr(start_byte, end_byte - start_byte)),
                 .event_id = event_id,
                 .start_byte = start_byte,
                 .end_byte = end_byte};
}

std::string revision_tag(std::string_view digest) {
  const std::string_view head = digest.substr(0, kRevisionBytes);
  return "r1:" + lower_hex({reinterpret_cast<const unsigned char*>(head.data()), head.size()});
}

}  // namespace ombrix_memory::search::excerpt
