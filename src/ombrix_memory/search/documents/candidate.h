#pragma once

#include <cstdint>

#include "ombrix_memory/search_documents/source_ref.h"

namespace ombrix_memory::search::documents {

// One scored search document.
struct DocumentCandidate {
  int64_t id = 0;      // the document's row in search_documents
  double score = 0;    // negated BM25: lower is better
  search_documents::SearchDocumentKind kind = search_documents::SearchDocumentKind::Person;

  bool operator==(const DocumentCandidate&) const = default;
};

}  // namespace ombrix_memory::search::documents
