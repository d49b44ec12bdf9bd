#include "ombrix_core/daemon/db/window_keys.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "ombrix_memory/event_log/window_keys.h"

namespace ombrix_core::daemon::db {
namespace {

constexpr int64_t kBatch = 100;
constexpr int kMaxBatches = 10;
constexpr std::chrono::milliseconds kPause{2};

}  // namespace

void fill_pending_window_keys(const Db& db) {
  namespace event_log = ombrix_memory::event_log;
  int64_t handled = 0;
  for (int batch = 0; batch < kMaxBatches; ++batch) {
    const int64_t size = std::min(kBatch, event_log::kWindowKeyReadCap - handled);
    auto pending = db.with_conn("event_log.window_keys_pending", [&](ombrix_memory::sqlite::Connection& connection) {
      return event_log::pending_window_keys(connection, size);
    });
    if (!pending || pending->empty()) return;
    auto applied = db.with_conn_mut_transaction("event_log.window_keys", [&](ombrix_memory::sqlite::Connection& connection) {
      return event_log::apply_window_keys(connection, *pending);
    });
    if (!applied) return;
    if (static_cast<int64_t>(pending->size()) < size || handled + size >= event_log::kWindowKeyReadCap) return;
    handled += kBatch;
    std::this_thread::sleep_for(kPause);
  }
}

}  // namespace ombrix_core::daemon::db
