#include "ombrix_core/daemon/db/storage.h"

#include <memory>
#include <string_view>
#include <utility>

#include "ombrix_base/try.h"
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
constexpr std::string_view kVacuumAfterWipe = "maintenance.vacuum_after_wipe";

// SQLite's SQLITE_BUSY: another unit of work holds the connection.
constexpr int kBusy = 5;

// A transaction someone else left open on the connection: the housekeeping
// must neither end it nor fold its own work into it.
SqliteError transaction_open() { return SqliteError::failure(kBusy, "a transaction is open on the main connection"); }

// Locks the main connection for one piece of housekeeping and runs it outside
// any transaction, noting every failure under `operation`. A dream-effect
// fence on this thread has its transaction open too; the lock notes that refusal.
template <class Work>
std::expected<void, MemoryError> run_locked(const Db& db, std::string_view operation, Work&& work) {
  std::unique_ptr<TrackedGuard> guard = db.lock_or_note(operation);
  if (!guard) return std::unexpected(transaction_open());
  Connection& connection = guard->connection();
  std::expected<void, MemoryError> done =
      connection.is_autocommit() ? work(connection) : std::unexpected(MemoryError(transaction_open()));
  if (!done) db.note_fault(operation, true, fault_class(done.error()));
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
      pages,
      [&](maintenance::ReclaimStep step) {
        return run_locked(db, kReclaim, [&](Connection& connection) -> std::expected<void, MemoryError> {
          OMBRIX_TRY(step(connection));
          return {};
        });
      },
      db.monotonic_clock());
  if (!reclaimed) return std::nullopt;
  return *reclaimed;
}

bool vacuum_after_wipe(const Db& db) {
  return run_locked(db, kVacuumAfterWipe, [](Connection& connection) -> std::expected<void, MemoryError> {
           OMBRIX_TRY(connection.execute_batch("PRAGMA auto_vacuum = INCREMENTAL; VACUUM;"));
           return {};
         })
      .has_value();
}

}  // namespace ombrix_core::daemon::db::storage
