#pragma once

#include <cstdint>
#include <string_view>

#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::search_documents {

// Brings the search document of one source row (its table and id) in line
// with the row, right after the row's writer changed it and inside the
// writer's transaction, at the writer's time `now`. Best effort: it never
// fails its caller, since the invalidation journal the source tables'
// triggers write keeps the document withheld until the reconcile pass
// rebuilds it.
//
// The search-document projection fills this in; until it lands the journal
// alone carries every change.
void project_source_after_write(sqlite::Connection& connection, std::string_view source_table, int64_t source_id,
                                int64_t now);

}  // namespace ombrix_memory::search_documents
