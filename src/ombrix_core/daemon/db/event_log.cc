#include "ombrix_core/daemon/db/event_log.h"

#include <algorithm>
#include <chrono>

#include "ombrix_core/daemon/db.h"
#include "ombrix_memory/event_log/window_keys.h"

namespace ombrix_core::daemon::db::event_log {
namespace {

constexpr int64_t kBatch = 100;
constexpr int kMaxBatches = 10;
constexpr std::chrono::milliseconds kPause{2};

}  // namespace

void fill_pending_window_keys(const Db& db) {
  namespace store = ombrix_memory::event_log;
  int64_t handled = 0;
  for (int batch = 0; batch < kMaxBatches; ++batch) {
    const int64_t size = std::min(kBatch, store::kWindowKeyReadCap - handled);
    auto pending = db.with_conn("event_log.window_keys_pending", [&](ombrix_memory::sqlite::Connection& connection) {
      return store::pending_window_keys(connection, size);
    });
    if (!pending || pending->empty()) return;
    auto applied = db.with_conn_mut_transaction("event_log.window_keys", [&](ombrix_memory::sqlite::Connection& connection) {
      return store::apply_window_keys(connection, *pending);
    });
    if (!applied) return;
    if (static_cast<int64_t>(pending->size()) < size || handled + size >= store::kWindowKeyReadCap) return;
    handled += kBatch;
    db.monotonic_clock().sleep_for(kPause);
  }
}

}  // namespace ombrix_core::daemon::db::event_log
