#include "ombrix_core/daemon/db/screen_frames/deletion.h"

#include <optional>
#include <vector>

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/hot/keeper.h"
#include "ombrix_core/daemon/db/screen_frames/frame_cap.h"
#include "ombrix_core/daemon/db/screen_frames/text_access.h"
#include "ombrix_memory/event_log/hot_reads.h"
#include "ombrix_memory/screen_frames/deletion.h"

namespace ombrix_core::daemon::db::screen_frames {

namespace store = ombrix_memory::screen_frames;
using ombrix_memory::sqlite::Connection;

namespace {

constexpr std::string_view kDeleteById = "screen_frames.delete_by_id";
constexpr std::string_view kDeleteHiddenSelf = "screen_frames.delete_hidden_self";

}  // namespace

void reconcile_deleted_screen_event(const Db& db, Connection& connection, int64_t event_id) {
  hot::HotKeeper& hot = hot::keeper(db);
  auto event = ombrix_memory::event_log::hot_event_by_id(connection, event_id);
  if (!event) {
    // The deletion stands; the layer is rebuilt rather than trusted.
    hot.failure_path("hot.frame_delete", true, fault_class(event.error()));
    return;
  }
  if (!*event) {
    hot.remove_in(event_id);
    return;
  }
  hot.reconcile_in(connection, event_id);
}

std::expected<bool, std::string> delete_screen_frame(const Db& db, int64_t frame_id) {
  return with_conn_reported(db, kDeleteById, false, [&](Connection& connection) -> std::expected<bool, std::string> {
    auto linked = connection.query_optional_row_cached(
        "SELECT event_id FROM screen_frames WHERE id = ?1",
        [](const ombrix_memory::sqlite::Statement& row) { return row.column_optional_int64(0); }, frame_id);
    if (!linked) return std::unexpected("read linked screen event: " + linked.error().message());
    const std::optional<int64_t> ocr_event = linked->value_or(std::nullopt);

    auto deleted = store::delete_by_id_with_copies(connection, frame_id);
    if (!deleted) return std::unexpected("delete screen frame: " + deleted.error().message());
    if (!*deleted) return false;
    if (ocr_event) reconcile_deleted_screen_event(db, connection, *ocr_event);
    for (const int64_t copy : **deleted) reconcile_deleted_screen_event(db, connection, copy);
    refresh_frame_cap_in(db, connection, kDeleteById);
    return true;
  });
}

std::expected<uint64_t, std::string> delete_hidden_self_screen_frames(const Db& db) {
  return with_conn_reported(
      db, kDeleteHiddenSelf, false, [&](Connection& connection) -> std::expected<uint64_t, std::string> {
        auto deleted = store::delete_hidden_self_frames(connection);
        if (!deleted) return std::unexpected("delete hidden self frames: " + deleted.error().message());
        for (const std::optional<int64_t>& event : *deleted) {
          if (event) reconcile_deleted_screen_event(db, connection, *event);
        }
        refresh_frame_cap_in(db, connection, kDeleteHiddenSelf);
        return deleted->size();
      });
}

}  // namespace ombrix_core::daemon::db::screen_frames
