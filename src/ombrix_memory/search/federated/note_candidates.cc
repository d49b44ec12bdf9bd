#include "ombrix_memory/search/federated/note_candidates.h"

#include <array>

#include "ombrix_memory/search/excerpt/window.h"
#include "ombrix_memory/search/federated/rank.h"

namespace ombrix_memory::search::federated {

void add_note_candidates(std::span<const memory_notes::Note> notes, std::string_view query, size_t excerpt_chars,
                         CandidateMap& candidates) {
  const std::vector<terms::Concept> concepts = terms::query_concepts(query);
  size_t rank = 0;
  for (const memory_notes::Note& note : notes) {
    ++rank;
    const std::array<std::string_view, 1> fields = {note.text};
    const CandidateKey key{CandidateTag::UserNote, note.id};
    Candidate candidate{
        .key = key,
        .title = "User memory",
        .excerpt = excerpt::window(note.text, query, excerpt_chars, excerpt_chars / 3),
        .field_match = match_fields(concepts, fields),
        .source_id = FederatedSourceId::note(note.id),
        .kind = {CandidateTag::UserNote},
        .evidence = {CanonicalEvidenceId::of(EvidenceKind::UserNote, note.id)},
        .prior_score = 1.0,
        .source_weight = 1.1,
        .lexical_hit = true,
    };
    candidate.best_lexical_quality = candidate.match_quality();
    candidate.record_score(SearchLane::UserNotes, rrf(quality_weight(candidate.match_quality()), rank));
    candidates.insert_or_assign(key, std::move(candidate));
  }
}

}  // namespace ombrix_memory::search::federated
