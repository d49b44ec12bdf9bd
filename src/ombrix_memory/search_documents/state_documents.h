#pragma once

#include <cstdint>
#include <expected>

#include "ombrix_memory/search_documents/build.h"
#include "ombrix_memory/search_documents/error.h"
#include "ombrix_memory/sqlite/connection.h"

// The documents of the world model: a person, project, commitment or open
// loop in its own words, backed by its supported provenance. A row that
// neither stands on supported evidence nor is pinned by the user gets none,
// so the index never shows a belief the readers would hide.
namespace ombrix_memory::search_documents {

// Title the name; body the relationship summary and what is pending from
// the user and from them. Confidence at least 0.85 when the person has a
// visible page, as the readers show it.
std::expected<BuildOutcome, SearchDocumentError> build_person(sqlite::Connection& connection, int64_t id);
// Title the name; body the status and the summary; confidence as a person's.
std::expected<BuildOutcome, SearchDocumentError> build_project(sqlite::Connection& connection, int64_t id);
// Title "Commitment"; body the description and the status.
std::expected<BuildOutcome, SearchDocumentError> build_commitment(sqlite::Connection& connection, int64_t id);
// Title "Open loop"; body the description, the kind and the status.
std::expected<BuildOutcome, SearchDocumentError> build_open_loop(sqlite::Connection& connection, int64_t id);

}  // namespace ombrix_memory::search_documents
