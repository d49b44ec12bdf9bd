#include "ombrix_core/daemon/db/capture/events.h"

#include "ombrix_base/try.h"
#include "ombrix_core/capture/dedup.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/hot/keeper.h"
#include "ombrix_memory/event_log/content_hash.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_redact/hidden.h"

namespace ombrix_core::daemon::db::capture {

namespace event_log = ombrix_memory::event_log;
using ombrix_memory::sqlite::Connection;
using ombrix_memory::sqlite::SqliteError;

std::optional<CaptureWrite> try_capture(const Db& db, const CapturedEvent& event) {
  auto written = db.with_conn("capture", [&](Connection& connection) -> std::expected<CaptureWrite, SqliteError> {
    auto write = event_log::insert_or_touch_with_thread(connection, event, std::nullopt);
    if (!write) return write;
    // A touch changes what the hot layer ranks by (last seen, dwell), so it follows touches too.
    if (write->touched_times) {
      hot::keeper(db).reconcile_touch_in(connection, write->id, *write->touched_times);
    } else {
      hot::keeper(db).reconcile_in(connection, write->id);
    }
    return write;
  });
  if (!written) return std::nullopt;
  return *written;
}

std::string collapsed_capture_hash(std::string_view text, std::span<const event_log::HashedBody> bodies) {
  const ombrix_redact::Redacted stripped = ombrix_redact::hidden::strip_hidden(text).text;
  const event_log::HashedBody* best = nullptr;
  double best_similarity = 0.0;
  for (const event_log::HashedBody& body : bodies) {
    const double s = ombrix_core::capture::dedup::similarity(stripped.view(), body.body);
    if (s < kCollapseThreshold) continue;
    if (best == nullptr || s > best_similarity) {
      best = &body;
      best_similarity = s;
    }
  }
  if (best != nullptr) return best->content_hash;
  return event_log::content_hash(stripped.view());
}

std::optional<CaptureWrite> capture_collapsed(const Db& db, const CapturedEvent& event) {
  auto bodies = db.with_conn("event_log.recent_bodies_for_collapse", [&](Connection& connection) {
    return event_log::recent_bodies_for_collapse(connection, event.source, event.app_bundle_id, kCollapseBodies);
  });
  const std::string hash =
      collapsed_capture_hash(event.content, bodies ? std::span<const event_log::HashedBody>(*bodies)
                                                   : std::span<const event_log::HashedBody>());
  CapturedEvent collapsed = event;
  collapsed.content_hash = hash;
  return try_capture(db, collapsed);
}

bool touch_capture_event(const Db& db, int64_t event_id, int64_t dwell_ms) {
  const int64_t now = db.now_ms();
  auto exists = db.with_conn("capture.touch", [&](Connection& connection) -> std::expected<bool, SqliteError> {
    auto touched = OMBRIX_TRY(event_log::touch(connection, event_id, now, dwell_ms));
    if (touched) hot::keeper(db).reconcile_touch_in(connection, event_id, *touched);
    return touched.has_value();
  });
  return exists.value_or(false);
}

}  // namespace ombrix_core::daemon::db::capture
