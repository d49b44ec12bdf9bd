#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "ombrix_memory/search/terms/concepts.h"

namespace ombrix_memory::search::terms {

// The match form of one candidate document, owned by whoever scores it. Only
// its lazily built gram set changes after construction.
class MatchText {
 public:
  // Both texts are normalized.
  MatchText(std::string_view title, std::string_view body);

  const std::string& title() const { return title_; }
  const std::string& body() const { return body_; }
  // Characters of the normalized body.
  size_t length() const { return length_; }
  // Characters of the normalized title and body together: the document length for BM25.
  size_t document_length() const { return title_length_ + length_; }

  // The term frequency of `wanted` here. The needle is the concept's word, or
  // its only gram; f = 2 x (matches in the title) + (matches in the body), with
  // word boundaries when the concept is a short word. When that is 0 and the
  // concept has grams and is not a short word: 1.0 when the document's gram set
  // holds every gram (so 取消 finds 取り消し), else 0. The gram set is built on
  // first need and kept for the next concepts.
  double frequency(const Concept& wanted);

 private:
  std::string title_;
  std::string body_;
  size_t length_;
  size_t title_length_;
  std::optional<std::unordered_set<std::string>> gram_cache_;
};

}  // namespace ombrix_memory::search::terms
