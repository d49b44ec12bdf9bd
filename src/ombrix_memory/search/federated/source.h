#pragma once

#include <compare>
#include <cstdint>
#include <optional>

#include "ombrix_memory/search/federated/options.h"
#include "ombrix_memory/search_documents/source_ref.h"

// What a candidate or hit stands for: its key among the candidates of one
// search, its kind, and the identity of its item.
namespace ombrix_memory::search::federated {

// The five kinds of item a search can find; also the first byte of a kind.
enum class CandidateTag : uint8_t { UserNote = 0, Event = 1, Document = 2, Meeting = 3, MemoryImport = 4 };

// One candidate per key in a search; ordered by tag, then id.
struct CandidateKey {
  CandidateTag tag = CandidateTag::Event;
  int64_t id = 0;  // note, event, search document, meeting session or imported item id

  friend auto operator<=>(const CandidateKey&, const CandidateKey&) = default;
};

// The kind of an item: its tag, and for a document its SearchDocumentKind and
// for an import the import's section.
struct CandidateKind {
  CandidateTag tag = CandidateTag::Event;
  std::optional<uint8_t> sub = std::nullopt;

  friend auto operator<=>(const CandidateKind&, const CandidateKind&) = default;
};

// The first tie-break wherever hits are ordered: documents and notes 0,
// meetings 1, events 2, imports 3.
int kind_rank(CandidateKind kind);

// The category a source cue names that this kind of item belongs to; none for
// notes, events, imports and lessons.
std::optional<CueCategory> cue_category(CandidateKind kind);

// The primary identity of an item, ordered by tag, then by id, or for a
// document by its source row (source kind, then id, then brief date).
class FederatedSourceId {
 public:
  static FederatedSourceId note(int64_t id) { return {CandidateTag::UserNote, id, std::nullopt}; }
  static FederatedSourceId event(int64_t id) { return {CandidateTag::Event, id, std::nullopt}; }
  static FederatedSourceId document(search_documents::SourceRef source) {
    const int64_t id = source.id();
    return {CandidateTag::Document, id, std::move(source)};
  }
  static FederatedSourceId meeting(int64_t session_id) { return {CandidateTag::Meeting, session_id, std::nullopt}; }
  static FederatedSourceId memory_import(int64_t item_id) {
    return {CandidateTag::MemoryImport, item_id, std::nullopt};
  }

  CandidateTag tag() const { return tag_; }
  // The row id; for a document that of its source row (0 for a brief).
  int64_t id() const { return id_; }
  // A document's source row.
  const std::optional<search_documents::SourceRef>& document_source() const { return document_; }

  friend std::strong_ordering operator<=>(const FederatedSourceId& a, const FederatedSourceId& b);
  friend bool operator==(const FederatedSourceId&, const FederatedSourceId&) = default;

 private:
  FederatedSourceId(CandidateTag tag, int64_t id, std::optional<search_documents::SourceRef> document)
      : tag_(tag), id_(id), document_(std::move(document)) {}

  CandidateTag tag_;
  int64_t id_;
  std::optional<search_documents::SourceRef> document_;
};

// One source behind a hit; ordered by kind, then source id.
struct FederatedSource {
  CandidateKind kind;
  FederatedSourceId source_id;

  friend auto operator<=>(const FederatedSource&, const FederatedSource&) = default;
  friend bool operator==(const FederatedSource&, const FederatedSource&) = default;
};

}  // namespace ombrix_memory::search::federated
