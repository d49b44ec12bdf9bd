#pragma once

#include <cstdint>
#include <span>

#include "ombrix_memory/search_documents/source_ref.h"

namespace ombrix_memory::search::documents {

// Which document kinds a search may return. The codes are those of the
// federated search's document scope and, for 0 to 4, of the query plan's
// `QuerySource`, so they pass across unchanged.
enum class DocumentKindFilter : uint8_t {
  Any = 0,
  Meetings = 1,     // session summaries, meeting recaps, meeting notes
  Commitments = 2,  // commitments and open loops
  Briefs = 3,
  Periods = 4,  // period summaries
  People = 5,
  Projects = 6,
  Threads = 7,
};

// The codes that name a group of kinds, in order.
inline constexpr DocumentKindFilter kKindGroups[] = {
    DocumentKindFilter::Meetings, DocumentKindFilter::Commitments, DocumentKindFilter::Briefs,
    DocumentKindFilter::Periods,  DocumentKindFilter::People,      DocumentKindFilter::Projects,
    DocumentKindFilter::Threads,
};

// The kinds a group code admits; empty for Any, which admits every kind, and
// for a code outside 0 to 7, which admits none. Lessons belong to no group.
std::span<const search_documents::SearchDocumentKind> group_kinds(DocumentKindFilter filter);

// Whether a document of `kind` may be returned under `filter`.
bool admits(DocumentKindFilter filter, search_documents::SearchDocumentKind kind);

}  // namespace ombrix_memory::search::documents
