#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "ombrix_memory/search/federated/candidate.h"

// Candidates made by hand, for tests of what happens to candidates after
// hydration.
namespace ombrix_memory::search::federated::testing {

inline Candidate event_candidate(int64_t event_id, std::optional<int64_t> session_id = std::nullopt,
                                 std::string normalized_text = " ") {
  EvidenceSet evidence{CanonicalEvidenceId::of(EvidenceKind::Event, event_id)};
  if (session_id) evidence.insert(CanonicalEvidenceId::of(EvidenceKind::Session, *session_id));
  return Candidate{.key = {CandidateTag::Event, event_id},
                   .title = "event " + std::to_string(event_id),
                   .field_match = {.normalized_text = std::move(normalized_text)},
                   .source_id = FederatedSourceId::event(event_id),
                   .kind = {CandidateTag::Event},
                   .evidence = std::move(evidence)};
}

inline Candidate meeting_candidate(int64_t session_id) {
  return Candidate{.key = {CandidateTag::Meeting, session_id},
                   .title = "Meeting",
                   .source_id = FederatedSourceId::meeting(session_id),
                   .kind = {CandidateTag::Meeting},
                   .evidence = {CanonicalEvidenceId::of(EvidenceKind::Session, session_id)},
                   .source_weight = 1.1};
}

inline Candidate note_candidate(int64_t note_id) {
  return Candidate{.key = {CandidateTag::UserNote, note_id},
                   .title = "User memory",
                   .source_id = FederatedSourceId::note(note_id),
                   .kind = {CandidateTag::UserNote},
                   .evidence = {CanonicalEvidenceId::of(EvidenceKind::UserNote, note_id)},
                   .source_weight = 1.1};
}

inline Candidate document_candidate(int64_t document_id, search_documents::SourceRef source) {
  const auto kind = static_cast<uint8_t>(source.kind());
  return Candidate{.key = {CandidateTag::Document, document_id},
                   .title = "document",
                   .source_id = FederatedSourceId::document(std::move(source)),
                   .kind = {CandidateTag::Document, kind},
                   .source_weight = 1.1};
}

inline void put(CandidateMap& candidates, Candidate candidate) {
  const CandidateKey key = candidate.key;
  candidates.insert_or_assign(key, std::move(candidate));
}

}  // namespace ombrix_memory::search::federated::testing
