#include "ombrix_memory/memory_identity/entity_name_key.h"

#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::memory_identity {
namespace {

namespace unicode = ombrix_redact::unicode;

bool is_combining_diacritic(char32_t c) { return c >= 0x0300 && c <= 0x036F; }

}  // namespace

std::string entity_name_key(std::string_view name) {
  const std::string decomposed = search::terms::nfd(search::terms::nfkc(name));
  std::string bare;
  bare.reserve(decomposed.size());
  for (size_t pos = 0; pos < decomposed.size();) {
    const unicode::Decoded c = unicode::decode_at(decomposed, pos);
    if (!is_combining_diacritic(c.code_point)) bare.append(decomposed, pos, c.length);
    pos += c.length;
  }
  return search::terms::lowercase(unicode::collapse_white_space(bare));
}

}  // namespace ombrix_memory::memory_identity
