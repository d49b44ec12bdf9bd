#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "ombrix_memory/memory_import/recall.h"
#include "ombrix_memory/search/federated/candidate.h"

// Import candidates: the imported items the import lane found. The lane
// already applied the window-free score floor, so nothing is dropped here.
namespace ombrix_memory::search::federated {

// Puts one candidate per match, replacing any under the same item. Imported
// items are never proved evidence: their candidates start unverified.
void hydrate_imported(std::string_view query, size_t excerpt_chars,
                      std::span<const memory_import::recall::ImportedMatch> matches, CandidateMap& candidates);

}  // namespace ombrix_memory::search::federated
