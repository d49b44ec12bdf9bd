#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/search/terms/concepts.h"

// How well a query's concepts cover the text of one candidate.
namespace ombrix_memory::search::federated {

struct FieldMatch {
  // The fields' words, lower-cased, joined by single spaces, with one space
  // at each end, so every word occurs between two spaces.
  std::string normalized_text = {};
  std::vector<bool> concept_hits = {};  // per concept: it occurs in the fields
  double coverage = 0;             // share of concepts that occur
  double exact_coverage = 0;       // share of concepts that occur as whole tokens

  friend bool operator==(const FieldMatch&, const FieldMatch&) = default;
};

// Matches `concepts` against one field (a body) or two (a head, then a
// body). A concept counts as exact when it needs word boundaries or is CJK
// and occurs, or when its word is one of the fields' tokens: tokens break at
// anything not alphanumeric and at CJK characters, so CJK text adds none.
FieldMatch match_fields(std::span<const terms::Concept> concepts, std::span<const std::string_view> fields);

}  // namespace ombrix_memory::search::federated
