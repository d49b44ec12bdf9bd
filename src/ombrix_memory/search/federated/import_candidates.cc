#include "ombrix_memory/search/federated/import_candidates.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ombrix_memory/search/excerpt/window.h"

namespace ombrix_memory::search::federated {
namespace {

// Imported confidences are claims another tool made: they never count for more than 0.6.
constexpr double kMaxImportPrior = 0.6;

}  // namespace

void hydrate_imported(std::string_view query, size_t excerpt_chars,
                      std::span<const memory_import::recall::ImportedMatch> matches, CandidateMap& candidates) {
  const std::vector<terms::Concept> concepts = terms::query_concepts(query);
  for (const memory_import::recall::ImportedMatch& match : matches) {
    const std::string body = match.body();
    const std::array<std::string_view, 2> fields = {match.name, body};
    const CandidateKey key{CandidateTag::MemoryImport, match.id};
    candidates.insert_or_assign(
        key, Candidate{
                 .key = key,
                 .title = match.name,
                 .excerpt = excerpt::window(body, query, excerpt_chars, excerpt_chars / 3),
                 .field_match = match_fields(concepts, fields),
                 .source_id = FederatedSourceId::memory_import(match.id),
                 .kind = {CandidateTag::MemoryImport, static_cast<uint8_t>(match.section)},
                 .evidence = {CanonicalEvidenceId::of(EvidenceKind::MemoryImport, match.import_id)},
                 .prior_score = std::isnan(match.confidence) ? kMaxImportPrior
                                                             : std::min(match.confidence, kMaxImportPrior),
                 .source_weight = 1.0,
                 .evidence_verified = false,
             });
  }
}

}  // namespace ombrix_memory::search::federated
