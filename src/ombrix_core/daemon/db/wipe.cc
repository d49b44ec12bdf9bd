#include "ombrix_core/daemon/db/wipe.h"

#include <expected>
#include <mutex>
#include <string_view>

#include "ombrix_base/sync_point.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/hot/keeper.h"
#include "ombrix_core/daemon/db/internal/handle_state.h"
#include "ombrix_core/log.h"
#include "ombrix_memory/hot/layer.h"
#include "ombrix_memory/maintenance/delete_all.h"
#include "ombrix_memory/maintenance/delete_since.h"
#include "ombrix_memory/screen_frames/store.h"
#include "ombrix_memory/state/quotes.h"

namespace ombrix_core::daemon::db::wipe {
namespace {

using ombrix_memory::FaultClass;
using ombrix_memory::sqlite::Connection;

constexpr int64_t kFrameCapBytes = 2'147'483'647;

constexpr std::string_view kDeleteSince = "maintenance.delete_since";
constexpr std::string_view kDeleteAll = "maintenance.delete_all";
constexpr std::string_view kVacuumAfterWipe = "maintenance.vacuum_after_wipe";

// A flag that is clear stays clear after a wipe; one that is set may have
// been cleared by it. An unreadable total leaves the flag as it was, and the
// wipe, already committed, still succeeds; the health record hears of it.
void refresh_frame_cap(const Db& db, std::string_view operation, Connection& connection) {
  EraseState& erase = erase_state(db);
  if (!erase.frame_cap_reached.load(std::memory_order_acquire)) return;
  auto stats = ombrix_memory::screen_frames::stats(connection);
  if (!stats) {
    db.note_fault(operation, true, fault_class(stats.error()));
    return;
  }
  erase.frame_cap_reached.store(stats->total_bytes > kFrameCapBytes, std::memory_order_release);
}

void raise_dictation_generation(const Db& db) {
  erase_state(db).dictation_erase_generation.fetch_add(1, std::memory_order_acq_rel);
}

// What every committed table wipe tells the writers that prepared rows
// outside the connection lock, and the frame cap that may have dropped.
void after_committed_wipe(const Db& db, std::string_view operation, Connection& connection) {
  erase_state(db).erase_generation.fetch_add(1, std::memory_order_acq_rel);
  refresh_frame_cap(db, operation, connection);
}

// Why the compaction could not run, or nothing when it did all of it.
std::optional<FaultClass> vacuum_fault(Connection& connection) {
  // A transaction left open belongs to someone else; VACUUM would fail in it anyway.
  if (!connection.is_autocommit()) return FaultClass::Busy;
  if (auto vacuumed = connection.execute_batch("PRAGMA auto_vacuum = INCREMENTAL; VACUUM;"); !vacuumed) {
    return fault_class(vacuumed.error());
  }
  // In WAL mode the rebuilt pages sit in the log and the old ones stay in the
  // file until a checkpoint copies them over; truncating the log drops the
  // log's own older frames too. A reader that keeps the checkpoint from
  // finishing leaves the erased pages where they are for now.
  auto checkpoint = connection.query_row("PRAGMA wal_checkpoint(TRUNCATE)",
                                         [](const ombrix_memory::sqlite::Statement& row) { return row.column_int64(0); });
  if (!checkpoint) return fault_class(checkpoint.error());
  if (*checkpoint != 0) return FaultClass::Busy;
  return std::nullopt;
}

}  // namespace

EraseState& erase_state(const Db& db) { return *db.state().erase; }

std::optional<ombrix_memory::maintenance::DeleteReport> delete_since(const Db& db, int64_t cutoff_ms) {
  auto deleted = db.with_conn(kDeleteSince, [&](Connection& connection) {
    auto result = ombrix_memory::maintenance::delete_since_checked(
        connection, cutoff_ms, db.now_ms(), [&] { raise_dictation_generation(db); },
        [&] {
          after_committed_wipe(db, kDeleteSince, connection);
          hot::keeper(db).remove_since_in(cutoff_ms);
        });
    // Trimming by time leaves the earlier words of a meeting that went on past the cutoff.
    if (result) {
      for (int64_t event_id : result->earlier_meeting_event_ids) hot::keeper(db).remove_in(event_id);
    }
    return result;
  });
  if (!deleted) return std::nullopt;
  return deleted->report;
}

std::optional<ombrix_memory::maintenance::DeleteReport> delete_all(const Db& db) {
  std::lock_guard gate(db.wipe_gate());
  auto wiped = db.with_conn(kDeleteAll, [&](Connection& connection) {
    auto report = ombrix_memory::maintenance::delete_all_checked(connection, [&] { raise_dictation_generation(db); });
    if (report) {
      db.fusion_rows_cache().mark_dirty();
      after_committed_wipe(db, kDeleteAll, connection);
      hot::keeper(db).change_layer("hot.clear", [](ombrix_memory::hot::HotLayer& layer) { layer.clear(); });
    }
    return report;
  });
  if (!wiped) return std::nullopt;
  OMBRIX_SYNC_POINT("wipe.delete_all:before_vacuum");
  if (!vacuum_after_wipe(db)) {
    log::line("[memory] vacuum after delete_all skipped — file keeps its size until the next pass");
  }
  return *wiped;
}

bool vacuum_after_wipe(const Db& db) {
  std::optional<FaultClass> fault;
  {
    // A poisoned lock is used all the same: the rebuild changes no rows.
    auto guard = db.state().writer->lock();
    fault = vacuum_fault(guard.get());
  }
  if (fault) db.note_fault(kVacuumAfterWipe, true, *fault);
  return !fault;
}

bool clear_state(const Db& db) {
  return db
      .with_conn("state.clear",
                 [&](Connection& connection) {
                   db.fusion_rows_cache().mark_dirty();
                   return ombrix_memory::state::clear_state(connection);
                 })
      .has_value();
}

std::expected<DeleteAllOutcome, DeleteAllError> delete_all_with_backups(
    const Db& db, const ombrix_memory::backup::BackupCoordinator& coordinator) {
  auto report = delete_all(db);
  if (!report) return std::unexpected(DeleteAllError{DeleteAllError::Database{}});
  const ombrix_memory::backup::WipeReport wiped = coordinator.wipe_all();
  if (!wiped.complete()) return std::unexpected(DeleteAllError{DeleteAllError::Backups{*report, wiped}});
  return DeleteAllOutcome{*report, wiped.removed};
}

}  // namespace ombrix_core::daemon::db::wipe
