#pragma once

#include <cstdint>

namespace ombrix_core::daemon::db {
class Db;
}

// The handle's upkeep of the search-document projection.
namespace ombrix_core::daemon::db::search_documents {

// Rebuilds the sources the projection's journal holds, at most 100 per call,
// in pages of at most 10 sources and 150 ms: each page is one access under
// "search_documents.reconcile" that takes the main connection and lets it go,
// and the call pauses 20 ms with no lock held before the next, so captures and
// searches get the database between pages. It stops at a page that visited
// nothing or left nothing waiting, and at a failed page, whose fault the
// access noted; what was rebuilt stays and the rest waits for the next call.
// `now_ms` stamps the rebuilt documents.
void reconcile_projection_in_pages(const Db& db, int64_t now_ms);

}  // namespace ombrix_core::daemon::db::search_documents
