#include "ombrix_core/daemon/db/backup.h"

#include <array>
#include <mutex>
#include <string>
#include <utility>

#include "ombrix_base/sync_point.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/internal/handle_state.h"
#include "ombrix_memory/connection_setup.h"
#include "ombrix_memory/db_key.h"
#include "ombrix_memory/sqlite/transaction.h"

namespace ombrix_core::daemon::db::backup {
namespace {

using ombrix_memory::backup::BackupCoordinator;
using ombrix_memory::backup::BackupError;
using ombrix_memory::backup::PendingSnapshot;
using ombrix_memory::backup::PreparedSnapshot;
using ombrix_memory::sqlite::Connection;

BackupFailureKind from_coordinator(BackupError error) {
  return static_cast<BackupFailureKind>(static_cast<uint8_t>(error) + 1);
}

// The file of the main database; empty for a memory that has none.
std::expected<std::string, ombrix_memory::sqlite::SqliteError> main_file(Connection& connection) {
  return connection.query_row("SELECT coalesce(file, '') FROM pragma_database_list WHERE name = 'main'",
                              [](const ombrix_memory::sqlite::Statement& row) { return row.column_text(0); });
}

// The copy from the separate source connection, inside one read transaction,
// so every page comes from the same state however the writer moves on. The
// transaction only read, and is rolled back when it goes out of scope.
std::expected<PendingSnapshot, BackupFailureKind> copy_one_state(Connection& source,
                                                                 const BackupCoordinator& coordinator,
                                                                 PreparedSnapshot prepared) {
  namespace sqlite = ombrix_memory::sqlite;
  auto reading = sqlite::Transaction::begin(source, sqlite::TransactionBehavior::Deferred);
  if (!reading) return std::unexpected(BackupFailureKind::Copy);
  // A deferred transaction takes its snapshot at the first read.
  auto started = source.query_row("SELECT count(*) FROM sqlite_schema",
                                  [](const sqlite::Statement& row) { return row.column_int64(0); });
  if (!started) return std::unexpected(BackupFailureKind::Copy);
  auto pending = coordinator.copy_prepared_to_closed(source, std::move(prepared));
  if (!pending) return std::unexpected(from_coordinator(pending.error()));
  return std::move(*pending);
}

}  // namespace

std::string_view to_string(BackupFailureKind kind) {
  static constexpr std::array<std::string_view, 7> kNames = {
      "source_lock", "directory", "permission", "copy", "deadline", "verification", "publish"};
  return kNames.at(static_cast<size_t>(kind));
}

std::expected<ombrix_memory::backup::PublishedSnapshot, BackupFailureKind> create_verified_backup(
    const Db& db, const ombrix_memory::DbKey& key, const BackupCoordinator& coordinator, int64_t now_ms,
    std::string_view nonce) {
  LockedConnection& writer = *db.state().writer;
  std::string path;
  {
    auto guard = writer.lock();
    if (guard.was_poisoned()) return std::unexpected(BackupFailureKind::SourceLock);
    auto file = main_file(guard.get());
    if (!file) return std::unexpected(BackupFailureKind::Copy);
    path = std::move(*file);
  }

  // Our connections always have a file; a memory without one has no second
  // view to copy from.
  if (path.empty()) return std::unexpected(BackupFailureKind::Copy);

  std::expected<PendingSnapshot, BackupFailureKind> pending = std::unexpected(BackupFailureKind::Copy);
  {
    auto source = ombrix_memory::open_encrypted_existing_read_only(path, key);
    if (!source) return std::unexpected(BackupFailureKind::Copy);
    auto prepared = coordinator.prepare_snapshot(key, now_ms, nonce);
    if (!prepared) return std::unexpected(from_coordinator(prepared.error()));
    OMBRIX_SYNC_POINT("db.backup:before_wipe_gate");
    // Released before the source connection closes, at the end of this block.
    std::lock_guard gate(db.wipe_gate());
    pending = copy_one_state(*source, coordinator, std::move(*prepared));
  }
  if (!pending) return std::unexpected(pending.error());

  auto published = coordinator.publish(key, std::move(*pending), true);
  if (!published) return std::unexpected(from_coordinator(published.error()));
  return std::move(*published);
}

}  // namespace ombrix_core::daemon::db::backup
