#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ombrix_memory/search/federated/candidate.h"
#include "ombrix_memory/search/federated/options.h"
#include "ombrix_memory/search/terms/concepts.h"

// The few names or rare words a query is about, which a good hit should
// mention; how many of them a candidate covers tempers nothing by itself but
// travels with the hit.
namespace ombrix_memory::search::federated {

inline constexpr size_t kMaxAnchorChecks = 3;

// A text to look for, or the index of a query concept.
using AnchorCheck = std::variant<std::string, size_t>;

// At most three anchors, in this order: the plan's anchors of at most 96
// characters; concepts that are whole words, CJK, mix letters and digits, or
// are all capitals; and query terms of 10 to 96 characters, neither CJK nor a
// source cue, that occur in exactly one candidate.
std::vector<AnchorCheck> query_anchors(std::span<const PlanAnchor> plan_anchors,
                                       std::span<const terms::Concept> concepts, std::string_view query,
                                       const CandidateMap& candidates);

// How many of `anchors` the candidate's text covers.
size_t covered_anchors(std::span<const AnchorCheck> anchors, const Candidate& candidate);

}  // namespace ombrix_memory::search::federated
