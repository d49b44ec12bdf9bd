#include "ombrix_core/daemon/db/storage.h"

#include <memory>
#include <string_view>
#include <utility>

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/tracked_guard.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_core::daemon::db::storage {
namespace {

namespace maintenance = ombrix_memory::maintenance;
using ombrix_memory::MemoryError;
using ombrix_memory::sqlite::Connection;
using ombrix_memory::sqlite::SqliteError;

constexpr std::string_view kReclaim = "maintenance.reclaim_space";

// SQLite's SQLITE_BUSY: another unit of work holds the connection.
constexpr int kBusy = 5;

// A transaction someone else left open on the connection: the reclaim must
// neither end it nor fold its own work into it.
SqliteError transaction_open() { return SqliteError::failure(kBusy, "a transaction is open on the main connection"); }

// One slice of the reclaim under the main connection's lock, outside any
// transaction; every failure is noted. A dream-effect fence on this thread
// has its transaction open too; the lock notes that refusal itself.
std::expected<void, MemoryError> run_slice(const Db& db, maintenance::ReclaimStep step) {
  std::unique_ptr<TrackedGuard> guard = db.lock_or_note(kReclaim);
  if (!guard) return std::unexpected(transaction_open());
  Connection& connection = guard->connection();
  std::expected<void, MemoryError> done;
  if (!connection.is_autocommit()) {
    done = std::unexpected(transaction_open());
  } else if (auto stepped = step(connection); !stepped) {
    done = std::unexpected(std::move(stepped.error()));
  }
  if (!done) db.note_fault(kReclaim, true, fault_class(done.error()));
  return done;
}

}  // namespace

std::expected<StoragePreview, memory_health::MemoryFault> storage_preview(const Db& db) {
  return db.with_conn("storage.preview", [](Connection& connection) {
    return maintenance::storage_preview::preview(connection);
  });
}

std::optional<FreePages> reclaim_space(const Db& db, int64_t pages) {
  auto reclaimed = maintenance::reclaim_space_in_pages(
      pages, [&](maintenance::ReclaimStep step) { return run_slice(db, step); }, db.monotonic_clock());
  if (!reclaimed) return std::nullopt;
  return *reclaimed;
}

}  // namespace ombrix_core::daemon::db::storage
