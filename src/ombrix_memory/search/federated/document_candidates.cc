#include "ombrix_memory/search/federated/document_candidates.h"

#include <algorithm>
#include <array>

#include "ombrix_base/try.h"
#include "ombrix_memory/search/excerpt/window.h"
#include "ombrix_memory/search/federated/evidence.h"

namespace ombrix_memory::search::federated {
namespace {

using search_documents::EvidenceRef;
using search_documents::SearchDocument;
using search_documents::SearchDocumentKind;
using search_documents::SourceRef;

CanonicalEvidenceId canonical(const EvidenceRef& ref) {
  switch (ref.target()) {
    case EvidenceRef::Event: return CanonicalEvidenceId::of(EvidenceKind::Event, ref.id());
    case EvidenceRef::Session: return CanonicalEvidenceId::of(EvidenceKind::Session, ref.id());
    case EvidenceRef::TranscriptSegment: return CanonicalEvidenceId::of(EvidenceKind::TranscriptSegment, ref.id());
    case EvidenceRef::SessionNote: return CanonicalEvidenceId::of(EvidenceKind::SessionNote, ref.id());
    case EvidenceRef::MeetingRecap: return CanonicalEvidenceId::of(EvidenceKind::MeetingRecap, ref.id());
    case EvidenceRef::Brief: return CanonicalEvidenceId::brief(ref.date());
    case EvidenceRef::FeedbackEvent: return CanonicalEvidenceId::of(EvidenceKind::FeedbackEvent, ref.id());
  }
  return CanonicalEvidenceId::of(EvidenceKind::Event, ref.id());
}

// Outside the window when the document's whole span lies before the start or
// at or after the upper bound; a document missing either end always passes.
bool outside_window(const SearchDocument& document, const FederatedSearchOptions& options, int64_t upper_ms) {
  if (!options.start_ms || !document.period_start_ms || !document.period_end_ms) return false;
  return *document.period_start_ms >= upper_ms || *document.period_end_ms <= *options.start_ms;
}

double document_source_weight(SearchDocumentKind kind) {
  return kind == SearchDocumentKind::ThreadSummary || kind == SearchDocumentKind::Lesson ? 1.05 : 1.1;
}

}  // namespace

std::expected<std::set<int64_t>, sqlite::SqliteError> hydrate_derived(
    sqlite::Connection& connection, std::string_view query, const FederatedSearchOptions& options, int64_t now_ms,
    std::vector<SearchDocument> documents, CandidateMap& candidates) {
  const double floor = score_floor(options.min_score);
  const int64_t upper_ms = options.end_ms ? std::min(*options.end_ms, now_ms) : now_ms;
  const std::vector<terms::Concept> concepts = terms::query_concepts(query);
  std::set<int64_t> kept;
  for (SearchDocument& document : documents) {
    if (document.confidence < floor || outside_window(document, options, upper_ms)) continue;
    kept.insert(document.id);
    EvidenceSet evidence;
    for (const EvidenceRef& ref : document.evidence) evidence.insert(canonical(ref));
    if (document.source.variant() == SourceRef::PeriodSummary) {
      OMBRIX_TRY(collect_numeric_evidence(connection,
                                          "SELECT child_summary_id FROM period_summary_child_provenance\n"
                                          "                  WHERE summary_id = ?1 ORDER BY child_summary_id",
                                          document.source.id(), EvidenceKind::PeriodSummary, evidence));
    }
    const std::array<std::string_view, 2> fields = {document.title, document.body};
    const CandidateKey key{CandidateTag::Document, document.id};
    candidates.insert_or_assign(
        key, Candidate{
                 .start_ms = document.period_start_ms,
                 .end_ms = document.period_end_ms,
                 .key = key,
                 .title = document.title,
                 .excerpt = excerpt::window(document.body, query, options.excerpt_chars, options.excerpt_chars / 3),
                 .field_match = match_fields(concepts, fields),
                 .source_id = FederatedSourceId::document(document.source),
                 .kind = {CandidateTag::Document, static_cast<uint8_t>(document.kind)},
                 .evidence = std::move(evidence),
                 .prior_score = document.confidence,
                 .source_weight = document_source_weight(document.kind),
             });
  }
  return kept;
}

}  // namespace ombrix_memory::search::federated
