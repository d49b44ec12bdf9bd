#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "ombrix_memory/search_documents/document.h"
#include "ombrix_memory/search_documents/error.h"
#include "ombrix_memory/sqlite/connection.h"

// Writing and comparing the stored documents. Every function runs on the
// connection its caller holds, inside whatever transaction it has open.
namespace ombrix_memory::search_documents {

// The document's evidence, in the order of the stored rows: by kind text,
// then by numeric id, then by brief date. A row whose target is missing fails
// with its kind's word ("event_evidence", "session_evidence", ...), an unknown
// kind with "evidence_kind".
std::expected<std::vector<EvidenceRef>, SearchDocumentError> load_evidence(sqlite::Connection& connection,
                                                                           int64_t document_id);

// The id of the stored document of the built one's source when it holds
// exactly what the build holds (every built column, the digest, the source's
// change time and, in any order, the evidence) and is clean, with no failure
// recorded; none otherwise. Writing it again would change nothing.
std::expected<std::optional<int64_t>, SearchDocumentError> logical_document_id(sqlite::Connection& connection,
                                                                               const BuiltDocument& document);

// Checks the document, then writes it as its source's one document, clean
// and projected at `now`, keeping the id and creation time of the one it
// replaces, and replaces its evidence. Answers the document id. A document
// that breaks a rule writes nothing and fails with its word: "kind_source_pair",
// "empty_text", "confidence", "period_bounds", "generation_model",
// "evidence_weight". A failure after the row is written leaves the undoing to
// the caller's transaction.
std::expected<int64_t, SearchDocumentError> upsert_document_in(sqlite::Connection& connection,
                                                               const BuiltDocument& document, int64_t now);

}  // namespace ombrix_memory::search_documents
