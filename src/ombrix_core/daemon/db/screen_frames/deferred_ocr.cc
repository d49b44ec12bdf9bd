#include "ombrix_core/daemon/db/screen_frames/deferred_ocr.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_core/capture/visual_recall/ax_coverage.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/capture/events.h"
#include "ombrix_core/daemon/db/hot/keeper.h"
#include "ombrix_core/panel_events.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/error.h"
#include "ombrix_memory/event_log/recent_reads.h"
#include "ombrix_memory/event_log/write.h"
#include "ombrix_memory/extract/extract.h"
#include "ombrix_memory/extract/persist.h"
#include "ombrix_memory/screen_frames/store.h"
#include "ombrix_redact/hidden.h"

namespace ombrix_core::daemon::db::screen_frames {
namespace {

namespace event_log = ombrix_memory::event_log;
namespace extract = ombrix_memory::extract;
using ombrix_memory::MemoryError;
using ombrix_memory::screen_frames::FrameSummary;
using ombrix_memory::sqlite::Connection;
using ombrix_memory::sqlite::SqliteError;

// The text as an event of `source` dated at the frame's capture, collapsed onto
// the newest near-identical body of that source and application.
std::expected<capture::CaptureWrite, SqliteError> store_text_event(Connection& connection, const FrameSummary& frame,
                                                                   std::string_view source, std::string_view text) {
  const std::vector<event_log::HashedBody> recent = OMBRIX_TRY(
      event_log::recent_bodies_for_collapse(connection, source, frame.app_bundle_id, capture::kCollapseBodies));
  const std::string hash = capture::collapsed_capture_hash(text, recent);
  event_log::NewEvent event;
  event.ts = frame.created_at_ms;
  event.source = source;
  event.kind = "text";
  event.app_bundle_id = frame.app_bundle_id;
  event.window_title = frame.window_title;
  event.content = text;
  event.content_hash = hash;
  event.display_id = frame.display_id;
  return event_log::insert_or_touch_with_thread(connection, event, std::nullopt);
}

struct Written {
  capture::CaptureWrite ocr;
  std::optional<capture::CaptureWrite> screen_text;
};

// Both events and both links, or nothing: none when the frame is gone, was
// captured at another time, has its OCR event already, or lost a link to another writer.
std::expected<std::optional<Written>, MemoryError> write_and_link(Connection& connection, int64_t frame_id,
                                                                  int64_t created_at_ms, std::string_view text,
                                                                  bool store_screen_text) {
  auto scope = OMBRIX_TRY(ombrix_memory::atomic_scope::transaction_with_behavior(
      connection, ombrix_memory::atomic_scope::Behavior::Deferred));
  const std::optional<FrameSummary> frame =
      OMBRIX_TRY(ombrix_memory::screen_frames::get_summary_by_id(connection, frame_id));
  if (!frame || frame->created_at_ms != created_at_ms || frame->event_id) return std::nullopt;

  Written written{OMBRIX_TRY(store_text_event(connection, *frame, "screen_ocr", text)), std::nullopt};
  if (!OMBRIX_TRY(ombrix_memory::screen_frames::link_ocr_event(connection, frame_id, written.ocr.id))) {
    return std::nullopt;  // the scope rolls the event back
  }
  if (store_screen_text) {
    written.screen_text = OMBRIX_TRY(store_text_event(connection, *frame, "screen_text", text));
    if (!OMBRIX_TRY(ombrix_memory::screen_frames::link_screen_text(connection, frame_id, written.screen_text->id))) {
      return std::nullopt;
    }
  }
  OMBRIX_TRY(std::move(scope).commit());
  return written;
}

// The event in the hot layer, and for a new row its candidates as evidence;
// true when a candidate row was written. A failed store counts as none
// written: the event stands without them.
bool settle_event(const Db& db, Connection& connection, const capture::CaptureWrite& event,
                  std::span<const extract::Candidate> candidates, int64_t created_at_ms, int64_t now) {
  hot::keeper(db).reconcile_in(connection, event.id);
  if (event.touched) return false;
  auto rows = extract::persist_candidates_deduped(connection, event.id, candidates, created_at_ms, now);
  return rows && !rows->empty();
}

}  // namespace

bool ingest_deferred_screen_ocr(const Db& db, int64_t frame_id, int64_t created_at_ms, std::string_view text) {
  // Recognition's words that the window's own text would repeat are worth a
  // durable copy only when there is something to repeat: no accessibility text is compared here.
  const bool store_screen_text = !ombrix_core::capture::visual_recall::ax_covers_ocr("", text);
  // Extraction reads what was said, hidden characters aside; redaction is for what is kept.
  const std::vector<extract::Candidate> candidates =
      extract::extract(ombrix_redact::hidden::strip_hidden(text).text.view());
  const int64_t now = db.now_ms();

  auto changed = db.with_conn(
      "screen_frames.ingest_deferred_ocr", [&](Connection& connection) -> std::expected<bool, MemoryError> {
        const std::optional<Written> written =
            OMBRIX_TRY(write_and_link(connection, frame_id, created_at_ms, text, store_screen_text));
        if (!written) return false;
        bool stored = settle_event(db, connection, written->ocr, candidates, created_at_ms, now);
        if (written->screen_text) {
          stored = settle_event(db, connection, *written->screen_text, candidates, created_at_ms, now) || stored;
        }
        return stored;
      });
  if (!changed) return false;
  if (*changed) {
    panel_events::notify_global(panel_events::PanelPart::State);
    panel_events::notify_global(panel_events::PanelPart::Status);
  }
  return true;
}

}  // namespace ombrix_core::daemon::db::screen_frames
