#pragma once

#include <expected>
#include <string>

#include "ombrix_memory/search_documents/error.h"
#include "ombrix_memory/sqlite/connection.h"

// The projection's tables, indexes and triggers, as the migrations created
// them, for the passes that must find them whole before they work: a
// projection object that was dropped or lost is recreated, and nothing that
// exists is touched.
namespace ombrix_memory::search_documents {

// The migrations' projection script with every object created only if it
// does not exist yet.
const std::string& projection_schema();

// Runs projection_schema in one atomic scope. When the document table or its
// full-text index had to be created, the index is filled again from the
// documents, since an external-content index that misses rows it is told to
// delete corrupts itself.
std::expected<void, SearchDocumentError> ensure_projection_schema(sqlite::Connection& connection);

}  // namespace ombrix_memory::search_documents
