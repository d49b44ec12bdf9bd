#include "ombrix_core/daemon/db/search_documents.h"

#include <algorithm>
#include <chrono>

#include "ombrix_core/daemon/db.h"
#include "ombrix_memory/search_documents/reconcile.h"

namespace ombrix_core::daemon::db::search_documents {
namespace {

constexpr uint64_t kSourcesPerCall = 100;
constexpr uint64_t kSourcesPerPage = 10;
constexpr std::chrono::milliseconds kPageBudget{150};
constexpr std::chrono::milliseconds kPause{20};

}  // namespace

void reconcile_projection_in_pages(const Db& db, int64_t now_ms) {
  uint64_t remaining = kSourcesPerCall;
  for (;;) {
    auto page = db.with_conn("search_documents.reconcile", [&](ombrix_memory::sqlite::Connection& connection) {
      return ombrix_memory::search_documents::reconcile_invalidated_in_budget(
          connection, std::min(remaining, kSourcesPerPage), now_ms, db.monotonic_clock(), kPageBudget);
    });
    if (!page || page->counts.processed == 0 || !page->more) return;
    remaining -= std::min(remaining, page->counts.processed);
    if (remaining == 0) return;
    db.monotonic_clock().sleep_for(kPause);
  }
}

}  // namespace ombrix_core::daemon::db::search_documents
