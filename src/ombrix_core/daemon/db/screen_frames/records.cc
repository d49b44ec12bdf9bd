#include "ombrix_core/daemon/db/screen_frames/records.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "ombrix_base/try.h"
#include "ombrix_core/capture/own_app.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/screen_frames/frame_cap.h"
#include "ombrix_core/daemon/db/screen_frames/timeline.h"
#include "ombrix_core/daemon/db/wipe.h"

namespace ombrix_core::daemon::db::screen_frames {

namespace store = ombrix_memory::screen_frames;
using ombrix_memory::sqlite::Connection;
using ombrix_memory::sqlite::SqliteError;

namespace {

int64_t saturating_add(int64_t a, int64_t b) {
  int64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<int64_t>::max() : sum;
}

}  // namespace

std::optional<int64_t> store_screen_frame_record_if_current(const Db& db, const NewFrame& frame,
                                                            std::optional<uint64_t> expected_generation) {
  // Before any lock: this program's own windows cost nothing.
  if (frame.app_bundle_id && capture::own_app::is_own_app(*frame.app_bundle_id, "")) return std::nullopt;
  wipe::EraseState& erase = wipe::erase_state(db);
  auto stored =
      db.with_conn("screen_frames.insert", [&](Connection& connection) -> std::expected<std::optional<int64_t>, SqliteError> {
        // Compared under the lock, so a purge or wipe that began first wins.
        if (expected_generation && *expected_generation != erase.erase_generation.load(std::memory_order_acquire)) {
          return std::nullopt;
        }
        const store::FrameStats before = OMBRIX_TRY(store::stats(connection));
        if (before.total_bytes > kFrameCapBytes) {
          erase.frame_cap_reached.store(true, std::memory_order_release);
          return std::nullopt;
        }
        const int64_t id = OMBRIX_TRY(store::insert(connection, frame));
        const auto size = static_cast<int64_t>(
            std::min<uint64_t>(frame.bytes.size(), std::numeric_limits<int64_t>::max()));
        erase.frame_cap_reached.store(saturating_add(before.total_bytes, size) > kFrameCapBytes,
                                      std::memory_order_release);
        return id;
      });
  return stored ? *stored : std::nullopt;
}

std::optional<FrameRecord> get_screen_frame(const Db& db, int64_t id) {
  auto frame = db.recall_reader().with_conn(
      "screen_frames.get_by_id", [&](Connection& connection) { return store::get_by_id(connection, id); });
  return frame ? std::move(*frame) : std::nullopt;
}

std::optional<FrameSummary> get_screen_frame_summary(const Db& db, int64_t id) {
  auto frame = db.recall_reader().with_conn("screen_frames.get_summary_by_id", [&](Connection& connection) {
    return store::get_summary_by_id(connection, id);
  });
  return frame ? std::move(*frame) : std::nullopt;
}

bool has_screen_frame(const Db& db, int64_t id, int64_t created_at_ms) {
  auto exists = db.recall_reader().with_conn("screen_frames.exists", [&](Connection& connection) {
    return connection.query_row_cached(
        "SELECT EXISTS (SELECT 1 FROM screen_frames WHERE id = ?1 AND created_at_ms = ?2)",
        [](const ombrix_memory::sqlite::Statement& row) { return row.column_int64(0); }, id, created_at_ms);
  });
  return exists && *exists != 0;
}

bool link_screen_text(const Db& db, int64_t frame_id, int64_t event_id) {
  auto changed = db.with_conn("screen_frames.link_screen_text", [&](Connection& connection) {
    return connection.execute_cached("UPDATE screen_frames SET screen_text_event_id = ?2 WHERE id = ?1", frame_id,
                                     event_id);
  });
  return changed && *changed == 1;
}

std::vector<FrameSummary> list_screen_frames(const Db& db, int64_t window_ms, int64_t limit) {
  const int64_t now = db.now_ms();
  int64_t from = 0;
  if (__builtin_sub_overflow(now, std::max<int64_t>(window_ms, 0), &from)) from = std::numeric_limits<int64_t>::min();
  return screen_frames_in_range(db, from, now, limit);
}

std::unordered_map<int64_t, int64_t> frame_ids_for_events(const Db& db, std::span<const int64_t> event_ids) {
  if (event_ids.empty()) return {};
  auto frames = db.with_conn("screen_frames.frame_ids_for_events", [&](Connection& connection) {
    return store::frame_ids_for_events(connection, event_ids);
  });
  return frames ? std::move(*frames) : std::unordered_map<int64_t, int64_t>{};
}

}  // namespace ombrix_core::daemon::db::screen_frames
