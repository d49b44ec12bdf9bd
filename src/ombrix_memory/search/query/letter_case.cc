#include "ombrix_memory/search/query/letter_case.h"

#include "ombrix_memory/search/terms/script.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::query {

namespace unicode = ombrix_redact::unicode;

namespace {

bool changes_when_lowered(char32_t code_point) {
  const unicode::LowerCase lower = unicode::lower_full(code_point);
  return lower.size != 1 || lower.code_points[0] != code_point;
}

}  // namespace

bool is_uppercase(char32_t code_point) {
  return unicode::is_alphabetic(code_point) && changes_when_lowered(code_point);
}

bool is_lowercase(char32_t code_point) {
  return unicode::is_alphabetic(code_point) && !changes_when_lowered(code_point) &&
         terms::script(code_point) == terms::Script::Word;
}

}  // namespace ombrix_memory::search::query
