#include "ombrix_core/daemon/db/wipe.h"

#include <expected>
#include <string_view>

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/hot/keeper.h"
#include "ombrix_core/daemon/db/internal/handle_state.h"
#include "ombrix_memory/maintenance/delete_since.h"
#include "ombrix_memory/screen_frames/store.h"

namespace ombrix_core::daemon::db::wipe {
namespace {

constexpr int64_t kFrameCapBytes = 2'147'483'647;

constexpr std::string_view kDeleteSince = "maintenance.delete_since";

// A flag that is clear stays clear after a deletion; one that is set may have
// been cleared by it. An unreadable total leaves the flag as it was, and the
// deletion, already committed, still succeeds; the health record hears of it.
void refresh_frame_cap(const Db& db, EraseState& erase, ombrix_memory::sqlite::Connection& connection) {
  if (!erase.frame_cap_reached.load(std::memory_order_acquire)) return;
  auto stats = ombrix_memory::screen_frames::stats(connection);
  if (!stats) {
    db.note_fault(kDeleteSince, true, fault_class(stats.error()));
    return;
  }
  erase.frame_cap_reached.store(stats->total_bytes > kFrameCapBytes, std::memory_order_release);
}

}  // namespace

EraseState& erase_state(const Db& db) { return *db.state().erase; }

std::optional<ombrix_memory::maintenance::DeleteReport> delete_since(const Db& db, int64_t cutoff_ms) {
  EraseState& erase = erase_state(db);
  auto deleted = db.with_conn(kDeleteSince, [&](ombrix_memory::sqlite::Connection& connection) {
    auto result = ombrix_memory::maintenance::delete_since_checked(
        connection, cutoff_ms, db.now_ms(),
        [&] { erase.dictation_erase_generation.fetch_add(1, std::memory_order_acq_rel); },
        [&] {
          erase.erase_generation.fetch_add(1, std::memory_order_acq_rel);
          refresh_frame_cap(db, erase, connection);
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

}  // namespace ombrix_core::daemon::db::wipe
