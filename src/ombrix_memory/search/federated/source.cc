#include "ombrix_memory/search/federated/source.h"

namespace ombrix_memory::search::federated {

int kind_rank(CandidateKind kind) {
  switch (kind.tag) {
    case CandidateTag::Meeting: return 1;
    case CandidateTag::Event: return 2;
    case CandidateTag::MemoryImport: return 3;
    case CandidateTag::UserNote:
    case CandidateTag::Document: return 0;
  }
  return 0;
}

std::optional<CueCategory> cue_category(CandidateKind kind) {
  using search_documents::SearchDocumentKind;
  if (kind.tag == CandidateTag::Meeting) return 0;
  if (kind.tag != CandidateTag::Document || !kind.sub) return std::nullopt;
  if (*kind.sub > SearchDocumentKind::PeriodSummary) return 6;
  switch (static_cast<SearchDocumentKind::Value>(*kind.sub)) {
    case SearchDocumentKind::SessionSummary:
    case SearchDocumentKind::MeetingRecap:
    case SearchDocumentKind::MeetingNote: return 0;
    case SearchDocumentKind::Commitment:
    case SearchDocumentKind::OpenLoop: return 1;
    case SearchDocumentKind::Brief: return 2;
    case SearchDocumentKind::Person: return 3;
    case SearchDocumentKind::Project: return 4;
    case SearchDocumentKind::ThreadSummary: return 5;
    case SearchDocumentKind::PeriodSummary: return 6;
    case SearchDocumentKind::Lesson: return std::nullopt;
  }
  return std::nullopt;
}

std::strong_ordering operator<=>(const FederatedSourceId& a, const FederatedSourceId& b) {
  if (const auto order = a.tag_ <=> b.tag_; order != 0) return order;
  if (a.document_ && b.document_) {
    if (const auto order = a.document_->variant() <=> b.document_->variant(); order != 0) return order;
    if (const auto order = a.id_ <=> b.id_; order != 0) return order;
    return a.document_->date() <=> b.document_->date();
  }
  return a.id_ <=> b.id_;
}

}  // namespace ombrix_memory::search::federated
