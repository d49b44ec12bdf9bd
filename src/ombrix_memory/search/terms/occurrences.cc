#include "ombrix_memory/search/terms/occurrences.h"

#include "ombrix_memory/search/terms/script.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::terms {
namespace {

namespace unicode = ombrix_redact::unicode;

bool stands_alone(std::string_view haystack, size_t start, size_t end) {
  const bool clear_before = start == 0 || script(unicode::decode_before(haystack, start).code_point) != Script::Word;
  const bool clear_after =
      end == haystack.size() || script(unicode::decode_at(haystack, end).code_point) != Script::Word;
  return clear_before && clear_after;
}

}  // namespace

double occurrences(std::string_view haystack, std::string_view needle, bool word_boundaries) {
  // An empty needle would match everywhere and mean nothing.
  if (needle.empty() || haystack.size() < needle.size()) {
    return 0;
  }
  double count = 0;
  for (size_t found = haystack.find(needle); found != std::string_view::npos;
       found = haystack.find(needle, found + needle.size())) {
    if (!word_boundaries || stands_alone(haystack, found, found + needle.size())) {
      ++count;
    }
  }
  return count;
}

}  // namespace ombrix_memory::search::terms
